/*
 * Feeds four subjects from two sources: an application-wide event filter finds presses outside the
 * button, and the button's own handlers report presses and releases on it. Both pass the event on,
 * so the streams observe the mouse without consuming it. In the handlers, subscribers run before
 * kit::Button reacts.
 */
#include "ReactiveMouseTrackedButton.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWindow>

namespace velora {

namespace {

kit::Event::Type typeOf(const QMouseEvent& mouse)
{
    // Qt delivers the second press of a double click to a widget as MouseButtonDblClick, so it
    // counts as a press too.
    const bool down = mouse.type() == QEvent::MouseButtonPress || mouse.type() == QEvent::MouseButtonDblClick;
    switch (mouse.button()) {
    case Qt::LeftButton: return down ? kit::Event::LeftMouseDown : kit::Event::LeftMouseUp;
    case Qt::RightButton: return down ? kit::Event::RightMouseDown : kit::Event::RightMouseUp;
    default: return down ? kit::Event::OtherMouseDown : kit::Event::OtherMouseUp;
    }
}

kit::Event eventFrom(const QMouseEvent& mouse, QWidget* window, const QPointF& locationInWindow)
{
    kit::Event event;
    event.type = typeOf(mouse);
    event.timestamp = mouse.timestamp() / 1000.0;
    event.window = window;
    event.locationInWindow = locationInWindow;
    return event;
}

} // namespace

ReactiveMouseTrackedButton::ReactiveMouseTrackedButton(QWidget* parent) : kit::Button(Type::Momentary, {}, parent)
{
    setBordered(false);
    setFocusPolicy(Qt::NoFocus);
    // Presses reach each window before any widget; watching the windows sees every one once.
    qApp->installEventFilter(this);
}

ReactiveMouseTrackedButton::~ReactiveMouseTrackedButton()
{
    downOutside_.onCompleted();
    downInside_.onCompleted();
    upInside_.onCompleted();
    upEvent_.onCompleted();
}

bool ReactiveMouseTrackedButton::eventFilter(QObject* watched, QEvent* event)
{
    // The filter meets the same press again at the widgets it is sent to, so only its delivery to
    // the QWindow is taken.
    if (event->type() != QEvent::MouseButtonPress || !watched->isWindowType())
        return false;
    const auto& mouse = static_cast<const QMouseEvent&>(*event);
    const QRect onScreen(mapToGlobal(QPoint(0, 0)), size());
    // The window must match as well as the position, because another window may lie over the
    // button's screen rectangle. A hidden button treats every press as outside.
    const bool inside = isVisible() && window()->windowHandle() == watched
                        && onScreen.contains(mouse.globalPosition().toPoint());
    if (!inside) {
        // Stays null when no top-level widget owns the pressed window; the event then carries no
        // window.
        QWidget* top = nullptr;
        for (QWidget* candidate : QApplication::topLevelWidgets())
            if (candidate->windowHandle() == watched)
                top = candidate;
        downOutside_.onNext(eventFrom(mouse, top, mouse.position()));
    }
    return false;
}

void ReactiveMouseTrackedButton::mousePressEvent(QMouseEvent* event)
{
    downInside_.onNext(eventFrom(*event, window(), mapTo(window(), event->position())));
    kit::Button::mousePressEvent(event);
}

void ReactiveMouseTrackedButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt keeps sending the mouse to the pressed widget, so a release outside the rectangle still
    // arrives here; only upEvent_ reports it.
    const bool inside = rect().contains(event->position().toPoint());
    if (inside)
        upInside_.onNext(eventFrom(*event, window(), mapTo(window(), event->position())));
    upEvent_.onNext(inside ? MouseUpEvent::releasedInside : MouseUpEvent::releasedOutside);
    kit::Button::mouseReleaseEvent(event);
}

} // namespace velora
