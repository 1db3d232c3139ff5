#pragma once

#include <QFlags>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <cstdint>

namespace velora::kit {

// A mouse button, pointer-crossing or key event as the application dispatches it.
struct Event {
    enum Type : std::uint32_t {
        LeftMouseDown = 1u << 0,
        LeftMouseUp = 1u << 1,
        RightMouseDown = 1u << 2,
        RightMouseUp = 1u << 3,
        OtherMouseDown = 1u << 4,
        OtherMouseUp = 1u << 5,
        KeyDown = 1u << 6,
        KeyUp = 1u << 7,
        MouseEntered = 1u << 8,
        MouseExited = 1u << 9,
        MouseMoved = 1u << 10,
        LeftMouseDragged = 1u << 11,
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
