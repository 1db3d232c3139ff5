/*
 * Turns a press and a release inside the watched view into one click, announced first to the
 * subscribers of clicks() and then, if an action is set, as an action sent through the
 * application. Mouse events come in through the event filter that attach() installs, keyboard
 * presses through the callback given to makePressable(). Both paths meet in recognize().
 */
#include "ClickGestureRecognizer.h"

#include "kit/Accessibility.h"
#include "kit/Application.h"

#include <QMouseEvent>
#include <QWidget>

namespace velora::kit {

ClickGestureRecognizer::ClickGestureRecognizer(QObject* target, const QByteArray& action) : target_(target), action_(action) {}

ClickGestureRecognizer::~ClickGestureRecognizer()
{
    clicks_.onCompleted();
}

void ClickGestureRecognizer::attach(QWidget& view)
{
    if (view_)
        view_->removeEventFilter(this);
    view_ = &view;
    setParent(&view);
    view.installEventFilter(this);
    // A view that answers clicks is a button to the keyboard and to screen readers.
    makePressable(view, [this] {
        if (enabled_ && view_)
            recognize(QRectF(view_->rect()).center());
    });
    setPressableEnabled(view, enabled_);
}

void ClickGestureRecognizer::setEnabled(bool enabled)
{
    enabled_ = enabled;
    // Forgets a press in progress, so a release that comes after disabling and enabling again does
    // not complete it.
    pressed_ = false;
    if (view_)
        setPressableEnabled(*view_, enabled);
}

void ClickGestureRecognizer::recognize(const QPointF& location)
{
    // Stored before anyone is told, so that subscribers and the action's receiver can read
    // location().
    location_ = location;
    clicks_.onNext({});
    if (!action_.isEmpty())
        Application::shared().sendAction(action_, target_, this);
}

bool ClickGestureRecognizer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != view_ || !enabled_)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!(buttons_ & mouse->button()))
            return false;
        pressed_ = true;
        // Qt counts the second press of a double click separately.
        clickCount_ = event->type() == QEvent::MouseButtonDblClick ? clickCount_ + 1 : 1;
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!pressed_ || !(buttons_ & mouse->button()))
            return false;
        pressed_ = false;
        // With two clicks required, the first press sets the count to 1 and its release stops
        // here, consumed. The double-click press makes it 2, and its release goes on to
        // recognize().
        if (!view_->rect().contains(mouse->position().toPoint()) || clickCount_ < clicksRequired_)
            return true;
        recognize(mouse->position());
        return true;
    }
    default: return false;
    }
}

} // namespace velora::kit
