/*
 * Turns pointer crossings into calls of the registered handlers. The tracker's hook calls
 * updateTrackingAreas(), which replaces the tracking area with one over the current bounds. That
 * area's events go through the virtual mouseEntered() and mouseExited(), so a subclass can step
 * in, and from there to dispatch(), which picks the handlers by type.
 */
#include "MouseTrackingView.h"

#include "kit/MouseTracker.h"
#include "kit/TrackingArea.h"

#include <QPointer>
#include <algorithm>

namespace velora {

MouseTrackingView::MouseTrackingView(QWidget* parent) : QWidget(parent)
{
    kit::MouseTracker::shared().setUpdateTrackingAreasHook(*this, [this] { updateTrackingAreas(); });
}

MouseTrackingView::~MouseTrackingView()
{
    // The hook captures a bare `this`, so it is cleared here, unless no tracker exists.
    if (auto* tracker = kit::MouseTracker::existing())
        tracker->setUpdateTrackingAreasHook(*this, {});
}

void MouseTrackingView::addEventHandlers(const std::vector<std::shared_ptr<MouseTrackingEventHandler>>& added)
{
    handlers.insert(handlers.end(), added.begin(), added.end());
}

void MouseTrackingView::removeEventHandler(const std::shared_ptr<MouseTrackingEventHandler>& handler)
{
    const auto found = std::find(handlers.begin(), handlers.end(), handler);
    if (found != handlers.end())
        handlers.erase(found);
}

void MouseTrackingView::updateTrackingAreas()
{
    auto& tracker = kit::MouseTracker::shared();
    if (trackingArea_) {
        tracker.removeTrackingArea(*this, trackingArea_);
        trackingArea_.reset();
    }
    QPointer<MouseTrackingView> self(this);
    trackingArea_ = std::make_shared<kit::TrackingArea>(
        QRectF(rect()),
        kit::TrackingArea::Options(kit::TrackingArea::MouseEnteredAndExited | kit::TrackingArea::ActiveInActiveApp),
        [self](const kit::Event& event) {
            // The area's callback holds a guarded pointer, so an event after the view's end does
            // nothing.
            if (!self)
                return;
            if (event.type == kit::Event::MouseEntered)
                self->mouseEntered(event);
            else if (event.type == kit::Event::MouseExited)
                self->mouseExited(event);
        });
    tracker.addTrackingArea(*this, trackingArea_);
}

void MouseTrackingView::mouseEntered(const kit::Event& event)
{
    dispatch(EventType::mouseEntered, event);
}

void MouseTrackingView::mouseExited(const kit::Event& event)
{
    dispatch(EventType::mouseExited, event);
}

void MouseTrackingView::dispatch(EventType type, const kit::Event& event)
{
    // The copies share ownership, so a handler removed by an earlier callback stays alive and is
    // still called in this round: if A removes B, B hears this event and misses the next.
    std::vector<std::shared_ptr<MouseTrackingEventHandler>> snapshot;
    for (const auto& handler : handlers)
        if (handler->type == type)
            snapshot.push_back(handler);
    for (const auto& handler : snapshot)
        if (handler->callback)
            handler->callback(*this, event);
}

} // namespace velora
