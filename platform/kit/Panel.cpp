#include "Panel.h"

#include "kit/AllWorkspaces.h"

namespace velora::kit {

Panel::Panel(const QRect& contentRect, StyleMask style, QScreen* screen)
    : Window(contentRect, style, screen, Qt::Tool)
{
}

void Panel::showEvent(QShowEvent* event)
{
    Window::showEvent(event);
    // Window managers list a tool window with no window it belongs to as a task of its own.
    keepOutOfTaskLists(*this);
}

} // namespace velora::kit
