/*
 * Keeps a tab title's focus policy and accessibility state in step with its selection, and turns
 * navigation keys into steps for the callback set through setMove, or into a click.
 */
#include "SegmentTitle.h"

#include "kit/Accessibility.h"
#include "kit/FocusRing.h"

#include <QKeyEvent>

namespace velora {

SegmentTitle::SegmentTitle(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    kit::setAccessibilityRole(*this, QAccessible::PageTab);
    kit::setAccessibilityChecked(*this, false);
    kit::showFocusRing(*this);
}

void SegmentTitle::setSelected(bool selected)
{
    if (selected_ == selected)
        return;
    selected_ = selected;
    setFocusPolicy(selected ? Qt::TabFocus : Qt::NoFocus);
    kit::setAccessibilityChecked(*this, selected);
}

void SegmentTitle::keyPressEvent(QKeyEvent* event)
{
    // Keypad arrows carry KeypadModifier, so it is masked out; with another modifier, such as
    // Shift or Control, the key goes to the base class instead of moving along the row.
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QAbstractButton::keyPressEvent(event);
        return;
    }
    const auto move = [&](int step) {
        if (move_)
            move_(*this, step);
    };
    switch (event->key()) {
    case Qt::Key_Left: move(-1); break;
    case Qt::Key_Right: move(1); break;
    case Qt::Key_Home: move(toFirst); break;
    case Qt::Key_End: move(toLast); break;
    case Qt::Key_Return:
    case Qt::Key_Enter: click(); break;
    default: QAbstractButton::keyPressEvent(event); return;
    }
    event->accept();
}

} // namespace velora
