#include "HeldKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace velora {

namespace {

// A key held down repeats; this bounds what it can pile up.
constexpr std::size_t mostKept = 256;

} // namespace

HeldKeys::HeldKeys(QObject* parent) : QObject(parent) {}

HeldKeys::~HeldKeys()
{
    stop();
}

void HeldKeys::hold(QWidget* window)
{
    if (!window || window_ == window)
        return;
    if (!window_)
        qApp->installEventFilter(this);
    window_ = window;
}

void HeldKeys::release()
{
    const QPointer<QWidget> window = window_;
    stop();
    auto keys = std::exchange(keys_, {});
    for (const auto& key : keys) {
        QWidget* keyboard = QApplication::focusWidget();
        if (!window || !keyboard || keyboard->window() != window)
            return;
        // As a key typed comes: first the question whether it overrides the shortcuts, which the
        // page takes as the beginning of an editing key (a paste), then the key.
        if (key->type() == QEvent::KeyPress) {
            QKeyEvent override(QEvent::ShortcutOverride, key->key(), key->modifiers(), key->nativeScanCode(),
                               key->nativeVirtualKey(), key->nativeModifiers(), key->text(), key->isAutoRepeat(),
                               key->count());
            QApplication::sendEvent(keyboard, &override);
        }
        QApplication::sendEvent(keyboard, key.get());
    }
}

void HeldKeys::drop()
{
    stop();
    keys_.clear();
}

void HeldKeys::stop()
{
    if (window_)
        qApp->removeEventFilter(this);
    window_ = nullptr;
}

bool HeldKeys::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !window_ || widget->window() != window_)
        return false;
    // Kept from the page with its key, and left to the shortcuts: the page would take it as the
    // beginning of an editing key and act on the next key it gets, the key itself replayed after.
    if (type == QEvent::ShortcutOverride) {
        event->ignore();
        return true;
    }
    if (keys_.size() < mostKept)
        keys_.emplace_back(static_cast<QKeyEvent*>(event->clone()));
    return true;
}

} // namespace velora
