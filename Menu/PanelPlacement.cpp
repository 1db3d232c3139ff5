#include "PanelPlacement.h"

#include <algorithm>

namespace velora {

namespace {

QRect keptInside(QRect frame, const QRect& area)
{
    if (area.isEmpty())
        return frame;
    frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width())));
    frame.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height())));
    return frame;
}

const PlacementScreen* screenHolding(const QRect& anchor, const std::vector<PlacementScreen>& screens)
{
    const QPoint centre = anchor.center();
    for (const auto& screen : screens)
        if (screen.geometry.contains(centre))
            return &screen;
    return nullptr;
}

QRect underOrAbove(const QRect& anchor, const QSize& size, const PlacementScreen* screen)
{
    QRect frame(QPoint(anchor.left(), anchor.top() + anchor.height()), size);
    if (screen && anchor.center().y() > screen->geometry.center().y())
        frame.moveBottom(anchor.top() - 1);
    return screen ? keptInside(frame, screen->available) : frame;
}

} // namespace

QRect panelFrame(const std::optional<QRect>& anchor, const QSize& size, const std::vector<PlacementScreen>& screens)
{
    if (!anchor) {
        if (screens.empty())
            return QRect(QPoint(0, 0), size);
        const QRect& area = screens.front().available;
        return keptInside(QRect(QPoint(area.right() + 1 - size.width(), area.top()), size), area);
    }
    const PlacementScreen* screen = screenHolding(*anchor, screens);
    return underOrAbove(*anchor, size, screen ? screen : (screens.empty() ? nullptr : &screens.front()));
}

std::optional<QRect> panelFrameInside(const QRect& anchor, const QSize& size, const std::vector<PlacementScreen>& screens)
{
    const PlacementScreen* screen = screenHolding(anchor, screens);
    if (!screen || size.width() > screen->available.width() || size.height() > screen->available.height())
        return std::nullopt;
    return underOrAbove(anchor, size, screen);
}

} // namespace velora
