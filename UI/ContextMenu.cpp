#include "ContextMenu.h"

#include "kit/Application.h"
#include "kit/Menu.h"

#include <QWidget>

namespace velora {

void popUpContextMenu(kit::Menu& menu, QWidget& view)
{
    const auto& current = kit::Application::shared().currentEvent();
    if (!current)
        return;
    kit::Event event = *current;
    // The location is the view's, so it is given in the view's window.
    event.window = view.window();
    event.locationInWindow = QPointF(view.mapTo(view.window(), QPoint(0, view.height())));
    kit::Menu::popUpContextMenu(menu, event, &view);
}

} // namespace velora
