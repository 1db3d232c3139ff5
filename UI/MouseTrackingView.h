#pragma once

#include "kit/Event.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace velora {

namespace kit {
class TrackingArea;
}

class MouseTrackingView;

enum class EventType { mouseEntered, mouseExited };

// What to call for one kind of pointer crossing; handlers are compared by identity.
class MouseTrackingEventHandler {
public:
    using Callback = std::function<void(MouseTrackingView&, const kit::Event&)>;

    MouseTrackingEventHandler() = default;
    MouseTrackingEventHandler(EventType type, Callback callback) : type(type), callback(std::move(callback)) {}

    EventType type = EventType::mouseEntered;
    Callback callback;
};

// Tells its handlers, in registration order, when the pointer enters or leaves it, through one
// tracking area over its bounds that is active while the application is.
class MouseTrackingView : public QWidget {
    Q_OBJECT
public:
    explicit MouseTrackingView(QWidget* parent = nullptr);
    ~MouseTrackingView() override;

    // Held strongly; readable and replaceable as a whole.
    std::vector<std::shared_ptr<MouseTrackingEventHandler>> handlers;

    // Appends in order; the same handler may be added more than once.
    void addEventHandlers(const std::vector<std::shared_ptr<MouseTrackingEventHandler>>& added);
    // Removes the first registration of that very handler, if any.
    void removeEventHandler(const std::shared_ptr<MouseTrackingEventHandler>& handler);

    const std::shared_ptr<kit::TrackingArea>& trackingArea() const { return trackingArea_; }
    void updateTrackingAreas();

    // Each calls the handlers of its type over a snapshot taken first, so handlers added or
    // removed by a callback take effect from the next event.
    virtual void mouseEntered(const kit::Event& event);
    virtual void mouseExited(const kit::Event& event);

private:
    void dispatch(EventType type, const kit::Event& event);

    std::shared_ptr<kit::TrackingArea> trackingArea_;
};

} // namespace velora
