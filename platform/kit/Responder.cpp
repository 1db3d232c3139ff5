#include "Responder.h"

#include <QKeyEvent>

namespace velora::kit {

bool Responder::keyDown(const KeyEvent&) { return false; }
bool Responder::cancelOperation() { return false; }
bool Responder::moveLeft() { return false; }
bool Responder::moveRight() { return false; }

namespace {
bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}
// The keys that move the keyboard between controls and into the menu bar belong to the window:
// no responder may keep them, or the keyboard would be trapped where it is.
bool movesTheKeyboard(const QKeyEvent& event)
{
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    return event.key() == Qt::Key_Tab || event.key() == Qt::Key_Backtab || event.key() == Qt::Key_F10;
}
} // namespace

bool deliverKey(Responder& responder, const QKeyEvent& event)
{
    // Pressing a modifier alone changes the flags of the keys that follow; it is no key press.
    if (isModifierKey(event.key()) || movesTheKeyboard(event))
        return false;
    if (responder.keyDown(keyEventFrom(event)))
        return true;
    // The command keys act only without Ctrl or Alt, as key bindings do.
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    switch (event.key()) {
    case Qt::Key_Escape: return responder.cancelOperation();
    case Qt::Key_Left: return responder.moveLeft();
    case Qt::Key_Right: return responder.moveRight();
    default: return false;
    }
}

} // namespace velora::kit
