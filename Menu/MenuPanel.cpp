#include "MenuPanel.h"

#include "kit/Accessibility.h"
#include "kit/AllWorkspaces.h"
#include "kit/Localized.h"

#include <QGuiApplication>
#include <xcb/xcb.h>

namespace velora {

MenuPanel::MenuPanel() : kit::Panel(QRect(), StyleMask(NonactivatingPanel))
{
    setMouseTracking(true);
    setLevel(kit::WindowLevel::BelowMainMenu);
    setOpaque(!kit::hasCompositingManager());
    setBackgroundColor(Qt::transparent);
    setHasShadow(true);
    setIgnoresMouseEvents(false);
    // It has no title to show; a screen reader still says whose panel it is.
    kit::setAccessibilityRole(*this, QAccessible::Dialog);
    kit::setAccessibilityLabel(*this, kit::localized(QStringLiteral("Velora")));
}

bool MenuPanel::cancelOperation()
{
    resignKey();
    return true;
}

void MenuPanel::setUndrawnColor(const QColor& color)
{
    undrawn_ = color;
    if (testAttribute(Qt::WA_WState_Created))
        applyUndrawnColor();
}

void MenuPanel::applyUndrawnColor()
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    // A translucent window's undrawn pixels blend with what is below it.
    if (!x11 || !undrawn_.isValid() || !isOpaque())
        return;
    const std::uint32_t pixel = undrawn_.rgb() & 0xFFFFFFu;
    xcb_change_window_attributes(x11->connection(), std::uint32_t(winId()), XCB_CW_BACK_PIXEL, &pixel);
    xcb_flush(x11->connection());
}

void MenuPanel::showEvent(QShowEvent* event)
{
    kit::Panel::showEvent(event);
    applyUndrawnColor();
    kit::showOnAllWorkspaces(*this);
}

} // namespace velora
