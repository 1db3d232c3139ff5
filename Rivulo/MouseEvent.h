#pragma once

namespace velora {

// What the pointer did to a view, in the order the cases are declared.
enum class MouseEvent { in, out, move };

} // namespace velora
