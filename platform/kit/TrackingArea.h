#pragma once

#include "kit/Event.h"

#include <QFlags>
#include <QRectF>
#include <functional>

namespace velora::kit {

// A rectangle of a view whose pointer crossings (and, on request, pointer moves) go to its owner.
// The rectangle is in the view's coordinates and fixed: an area is re-made, not resized.
class TrackingArea {
public:
    enum Option : std::uint32_t {
        MouseEnteredAndExited = 0x01,
        MouseMoved = 0x02,
        ActiveInKeyWindow = 0x20,
        ActiveInActiveApp = 0x40,
        ActiveAlways = 0x80,
        // The pointer counts as inside at creation, so the first event is an exit.
        AssumeInside = 0x100,
    };
    Q_DECLARE_FLAGS(Options, Option)

    // Receives events of type MouseEntered, MouseExited, MouseMoved or LeftMouseDragged.
    using Owner = std::function<void(const Event&)>;

    TrackingArea(const QRectF& rect, Options options, Owner owner)
        : rect_(rect), options_(options), owner_(std::move(owner))
    {
    }

    const QRectF& rect() const { return rect_; }
    Options options() const { return options_; }
    const Owner& owner() const { return owner_; }

private:
    QRectF rect_;
    Options options_;
    Owner owner_;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TrackingArea::Options)

} // namespace velora::kit
