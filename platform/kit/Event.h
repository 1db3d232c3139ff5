#pragma once

#include <QFlags>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <cstdint>

namespace velora::kit {

// A mouse, tracking or key event as the application dispatches it. The type bits are the
// platform's event masks (left mouse down is mask 2), so masks written as numbers keep their
// meaning.
struct Event {
    enum Type : std::uint32_t {
        LeftMouseDown = 1u << 1,
        LeftMouseUp = 1u << 2,
        RightMouseDown = 1u << 3,
        RightMouseUp = 1u << 4,
        MouseMoved = 1u << 5,
        LeftMouseDragged = 1u << 6,
        RightMouseDragged = 1u << 7,
        MouseEntered = 1u << 8,
        MouseExited = 1u << 9,
        KeyDown = 1u << 10,
        KeyUp = 1u << 11,
        OtherMouseDown = 1u << 25,
        OtherMouseUp = 1u << 26,
        OtherMouseDragged = 1u << 27,
    };
    Q_DECLARE_FLAGS(Types, Type)

    Type type = LeftMouseDown;
    double timestamp = 0;   // seconds, on the window system's clock
    std::uint32_t modifierFlags = 0;
    QPointer<QWidget> window;   // the top-level widget the event belongs to
    QPointF locationInWindow;
    std::uint16_t keyCode = 0;   // key events only
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Event::Types)

} // namespace velora::kit
