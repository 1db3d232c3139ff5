/*
 * Turns Qt's window-level mouse events into entered, exited, moved and dragged events for the
 * tracking areas of views. An application-wide event filter stores the pointer's global position
 * and hands it to pointerMoved, which compares it with the inside flag kept for each area and then
 * calls the owners concerned. The same filter sees the views' own resize, move and re-parent
 * events and runs their update hooks. It returns false throughout, so the events still reach their
 * receivers.
 */
#include "MouseTracker.h"

#include "kit/Application.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace velora::kit {

namespace {

const QWindow* windowOf(const QWidget& view)
{
    // The handle is null until the top-level widget has a native window, and until then its areas
    // match no event.
    const QWidget* top = view.window();
    return top ? top->windowHandle() : nullptr;
}

QPointer<MouseTracker>& tracker()
{
    // Weak, because the tracker is a child of the application object and is deleted with it;
    // existing() then gives null.
    static QPointer<MouseTracker> made;
    return made;
}

} // namespace

MouseTracker& MouseTracker::shared()
{
    if (!tracker())
        tracker() = new MouseTracker;
    return *tracker();
}

MouseTracker* MouseTracker::existing()
{
    return tracker();
}

MouseTracker::MouseTracker() : QObject(QCoreApplication::instance())
{
    // The application object must exist before the tracker is first made.
    qApp->installEventFilter(this);
}

void MouseTracker::addTrackingArea(QWidget& view, std::shared_ptr<TrackingArea> area)
{
    Entry entry{&view, std::move(area)};
    // With AssumeInside the area starts as inside wherever the pointer is, so a next move outside
    // it counts as an exit. Otherwise the current position decides.
    entry.inside = (entry.area->options() & TrackingArea::AssumeInside) || contains(entry, mouseLocation());
    watch(view);
    entries_.push_back(std::move(entry));
}

void MouseTracker::removeTrackingArea(QWidget& view, const std::shared_ptr<TrackingArea>& area)
{
    // Both view and area must match, so another view's entry for the same area stays.
    std::erase_if(entries_, [&](const Entry& entry) { return entry.view == &view && entry.area == area; });
}

QList<std::shared_ptr<TrackingArea>> MouseTracker::trackingAreas(const QWidget& view) const
{
    QList<std::shared_ptr<TrackingArea>> areas;
    for (const Entry& entry : entries_)
        if (entry.view == &view)
            areas.append(entry.area);
    return areas;
}

void MouseTracker::setUpdateTrackingAreasHook(QWidget& view, std::function<void()> hook)
{
    if (!hook) {
        hooks_.remove(&view);
        return;
    }
    watch(view);
    hooks_.insert(&view, std::move(hook));
}

QPointF MouseTracker::mouseLocation() const
{
    // The stored position is empty before the first mouse event and after a Leave.
    return lastLocation_ ? *lastLocation_ : QPointF(QCursor::pos());
}

void MouseTracker::watch(QWidget& view)
{
    // One connection per view is enough. A view stays watched until it is destroyed, even after
    // its areas and hook are removed.
    if (watched_.contains(&view))
        return;
    watched_.insert(&view);
    connect(&view, &QObject::destroyed, this, [this](QObject* gone) { forget(gone); });
}

void MouseTracker::forget(QObject* view)
{
    watched_.remove(view);
    hooks_.remove(view);
    // The weak pointer may already be cleared when destroyed arrives, so a null view counts as
    // gone too.
    std::erase_if(entries_, [view](const Entry& entry) { return entry.view.isNull() || entry.view == view; });
}

bool MouseTracker::isActive(const Entry& entry) const
{
    const auto options = entry.area->options();
    // ActiveAlways wins when both options are set; with neither, the whole application must be
    // active.
    if (options & TrackingArea::ActiveAlways)
        return true;
    if (options & TrackingArea::ActiveInKeyWindow)
        return entry.view->window()->isActiveWindow();
    return Application::shared().isActive();
}

bool MouseTracker::contains(const Entry& entry, const std::optional<QPointF>& global) const
{
    // No position means that the pointer has left the window, so no area contains it.
    if (!global || !entry.view || !entry.view->isVisible())
        return false;
    return entry.area->rect().contains(entry.view->mapFromGlobal(*global));
}

void MouseTracker::pointerMoved(const QWindow* window, const std::optional<QPointF>& global, Qt::MouseButtons buttons,
                                double timestamp)
{
    struct Delivery {
        std::shared_ptr<TrackingArea> area;
        Event event;
    };
    // Calling owners inside the loop could change entries_ during the iteration. The shared
    // pointer also keeps an area alive when an earlier delivery removes it.
    std::vector<Delivery> deliveries;
    for (Entry& entry : entries_) {
        // A skipped entry keeps its old inside flag, so a crossing missed while inactive is
        // reported by the first mouse event after activation, if it still holds.
        if (!entry.view || windowOf(*entry.view) != window || !isActive(entry))
            continue;
        const bool inside = contains(entry, global);
        Event event;
        event.timestamp = timestamp;
        event.window = entry.view->window();
        event.locationInWindow = global ? event.window->mapFromGlobal(*global) : QPointF();
        const auto options = entry.area->options();
        // The flag is updated even when the area did not ask for crossings. A crossing takes the
        // place of a move: the event that brings the pointer in gives entered, and the next one
        // inside gives moved or dragged.
        if (inside != entry.inside) {
            entry.inside = inside;
            if (options & TrackingArea::MouseEnteredAndExited) {
                event.type = inside ? Event::MouseEntered : Event::MouseExited;
                deliveries.push_back({entry.area, event});
            }
        } else if (inside && global && (options & TrackingArea::MouseMoved)) {
            event.type = buttons & Qt::LeftButton ? Event::LeftMouseDragged : Event::MouseMoved;
            deliveries.push_back({entry.area, event});
        }
    }
    // An owner may add or remove areas; each delivery goes to the area it was made for.
    for (const Delivery& delivery : deliveries)
        delivery.area->owner()(delivery.event);
}

bool MouseTracker::eventFilter(QObject* watched, QEvent* event)
{
    // Qt delivers a mouse event to the QWindow and then to a widget; handling only the first makes
    // one move count once.
    if (watched->isWindowType()) {
        const auto* window = static_cast<QWindow*>(watched);
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::MouseMove: {
            // Enter and mouse move events share this base class, so one cast serves both.
            const auto* pointer = static_cast<QSinglePointEvent*>(event);
            lastLocation_ = pointer->globalPosition();
            // Qt's timestamp is in milliseconds: 1500 becomes 1.5 seconds.
            pointerMoved(window, lastLocation_, pointer->buttons(), double(pointer->timestamp()) / 1000.0);
            break;
        }
        case QEvent::Leave:
            lastLocation_.reset();
            // Without a position, active areas of this window that were inside turn to outside.
            pointerMoved(window, std::nullopt, Qt::NoButton, 0);
            break;
        default:
            break;
        }
        return false;
    }
    // Views' own events reach this application-wide filter too.
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::ParentChange: {
        const auto hook = hooks_.constFind(watched);
        if (hook != hooks_.constEnd()) {
            const auto run = *hook;   // the hook may replace itself
            run();
        }
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace velora::kit
