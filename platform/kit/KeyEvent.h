#pragma once

#include <QtCore/qnamespace.h>
#include <cstdint>

class QKeyEvent;

namespace velora::kit {

// Modifier bits as the screens test them; Ctrl plays Command, the platform's shortcut key.
namespace modifier {
inline constexpr std::uint32_t capsLock = 1u << 16;
inline constexpr std::uint32_t shift = 1u << 17;
inline constexpr std::uint32_t control = 1u << 18;   // the Meta (Super) key
inline constexpr std::uint32_t option = 1u << 19;    // Alt
inline constexpr std::uint32_t command = 1u << 20;   // Ctrl
inline constexpr std::uint32_t numericPad = 1u << 21;
} // namespace modifier

// Key codes are the ANSI-layout virtual key numbers the screens compare against (R is 15).
namespace keycode {
inline constexpr std::uint16_t r = 15;
inline constexpr std::uint16_t escape = 53;
inline constexpr std::uint16_t leftArrow = 123;
inline constexpr std::uint16_t rightArrow = 124;
// Keys without a virtual number of their own.
inline constexpr std::uint16_t unknown = 0xFFFF;
} // namespace keycode

struct KeyEvent {
    std::uint16_t keyCode = keycode::unknown;
    std::uint32_t modifierFlags = 0;

    bool has(std::uint32_t flag) const { return (modifierFlags & flag) == flag; }
};

std::uint32_t modifierFlagsFrom(Qt::KeyboardModifiers modifiers);
std::uint16_t keyCodeFrom(int qtKey);
KeyEvent keyEventFrom(const QKeyEvent& event);

} // namespace velora::kit
