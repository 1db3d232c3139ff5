#include "MenuPanel.h"

#include "kit/AllWorkspaces.h"


namespace velora {

MenuPanel::MenuPanel() : kit::Panel(QRect(), StyleMask(NonactivatingPanel))
{
    setMouseTracking(true);
    setLevel(kit::WindowLevel::BelowMainMenu);
    setOpaque(!kit::hasCompositingManager());
    setBackgroundColor(Qt::transparent);
    setHasShadow(true);
    setIgnoresMouseEvents(false);
}

bool MenuPanel::cancelOperation()
{
    resignKey();
    return true;
}

void MenuPanel::showEvent(QShowEvent* event)
{
    kit::Panel::showEvent(event);
    kit::showOnAllWorkspaces(*this);
}

} // namespace velora
