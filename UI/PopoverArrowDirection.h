#pragma once

namespace velora {

// The side of a popover that carries the arrow; the popover lies on the other side of its anchor.
enum class PopoverArrowDirection { left, right, up, down, undefined };

} // namespace velora
