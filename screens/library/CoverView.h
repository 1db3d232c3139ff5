#pragma once

class QWidget;

namespace velora {

// Lays `overlay` over the whole of `view`, above everything it holds, edges pinned, unless it is
// already shown there. What it covers is out of the keyboard's reach while it shows.
void cover(QWidget& view, QWidget& overlay);

} // namespace velora
