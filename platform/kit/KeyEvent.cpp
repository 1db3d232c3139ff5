/*
 * Translates Qt key events into the key codes and modifier bits the screens compare against. Key
 * and modifiers are mapped independently and then joined in one value, without any state between
 * events.
 */
#include "KeyEvent.h"

#include <QKeyEvent>

namespace velora::kit {

// Each Qt modifier sets its own bit, so combinations add up: Ctrl with Shift gives bits 20 and 17,
// 0x120000.
std::uint32_t modifierFlagsFrom(Qt::KeyboardModifiers modifiers)
{
    std::uint32_t flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= modifier::shift;
    if (modifiers & Qt::ControlModifier)
        flags |= modifier::command;
    if (modifiers & Qt::AltModifier)
        flags |= modifier::option;
    if (modifiers & Qt::MetaModifier)
        flags |= modifier::control;
    if (modifiers & Qt::KeypadModifier)
        flags |= modifier::numericPad;
    return flags;
}

// Takes only the key, so a digit typed on the keypad has the same code as in the top row; the
// numericPad flag tells them apart.
std::uint16_t keyCodeFrom(int qtKey)
{
    // Letters and digits follow the ANSI layout's physical order, not the alphabet.
    static constexpr std::uint16_t letters[26] = {
        0,  11, 8,  2,  14, 3,  5,  4,  34, 38, 40, 37, 46,   // A..M
        45, 31, 35, 12, 15, 1,  17, 32, 9,  13, 7,  16, 6};  // N..Z
    static constexpr std::uint16_t digits[10] = {29, 18, 19, 20, 21, 23, 22, 26, 28, 25};
    // Qt numbers A to Z and 0 to 9 consecutively, so the offset is the table index: R is 17 places
    // after A and finds 15, the value of keycode::r. The digit table starts at 0, and 5 and 6 map
    // to 23 and 22, in that order.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return letters[qtKey - Qt::Key_A];
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return digits[qtKey - Qt::Key_0];
    switch (qtKey) {
    case Qt::Key_Return: return 36;
    case Qt::Key_Enter: return 76;
    case Qt::Key_Tab: return 48;
    case Qt::Key_Space: return 49;
    case Qt::Key_Backspace: return 51;
    case Qt::Key_Delete: return 117;
    case Qt::Key_Escape: return keycode::escape;
    case Qt::Key_Minus: return 27;
    case Qt::Key_Equal: return 24;
    case Qt::Key_BracketLeft: return 33;
    case Qt::Key_BracketRight: return 30;
    case Qt::Key_Semicolon: return 41;
    case Qt::Key_Apostrophe: return 39;
    case Qt::Key_Comma: return 43;
    case Qt::Key_Period: return 47;
    case Qt::Key_Slash: return 44;
    case Qt::Key_Backslash: return 42;
    case Qt::Key_QuoteLeft: return 50;
    case Qt::Key_Home: return 115;
    case Qt::Key_End: return 119;
    case Qt::Key_PageUp: return 116;
    case Qt::Key_PageDown: return 121;
    case Qt::Key_Left: return keycode::leftArrow;
    case Qt::Key_Right: return keycode::rightArrow;
    case Qt::Key_Down: return 125;
    case Qt::Key_Up: return 126;
    // Zero could not mark an unmapped key, as it is the code of A.
    default: return keycode::unknown;
    }
}

KeyEvent keyEventFrom(const QKeyEvent& event)
{
    return {keyCodeFrom(event.key()), modifierFlagsFrom(event.modifiers())};
}

} // namespace velora::kit
