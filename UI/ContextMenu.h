#pragma once

class QWidget;

namespace velora {

namespace kit {
class Menu;
}

// Opens `menu` as a context menu at the bottom-left corner of `view`, as if the event being
// handled had happened there; without an event being handled it opens nothing.
void popUpContextMenu(kit::Menu& menu, QWidget& view);

} // namespace velora
