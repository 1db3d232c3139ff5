/*
 * Computes the frame of a panel that hangs from an anchor rectangle, using only integer geometry
 * on the screens passed in. Both entry points look for the screen that contains the anchor's
 * centre, then share one routine that picks a side, cuts the height to the room there and pushes
 * the result back into the available area. They differ when no screen holds the anchor: one falls
 * back to the first screen or to none, the other returns nothing.
 */
#include "PanelPlacement.h"

#include <algorithm>

namespace velora {

namespace {

// The outer max is applied last, so a frame larger than the area lines up with its left or top
// edge and overhangs at the other side.
QRect keptInside(QRect frame, const QRect& area)
{
    if (area.isEmpty())
        return frame;
    // QRect::right() is left + width - 1, hence the + 1. In an area 1920 wide from 0, a frame 400
    // wide at 1700 moves to min(1700, 1520) = 1520.
    frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width())));
    frame.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height())));
    return frame;
}

// The result points into the caller's vector and is good only while that vector is unchanged.
const PlacementScreen* screenHolding(const QRect& anchor, const std::vector<PlacementScreen>& screens)
{
    const QPoint centre = anchor.center();
    for (const auto& screen : screens)
        if (screen.geometry.contains(centre))
            return &screen;
    return nullptr;
}

// Between the anchor and the far edge of the available area; none where the anchor lies past it.
int roomBeside(const QRect& anchor, const QRect& area, bool above)
{
    return above ? std::min(anchor.top(), area.bottom() + 1) - area.top()
                 : area.bottom() + 1 - std::max(anchor.bottom() + 1, area.top());
}

QRect underOrAbove(const QRect& anchor, QSize size, const PlacementScreen* screen)
{
    if (!screen)
        return QRect(QPoint(anchor.left(), anchor.top() + anchor.height()), size);
    const bool above = anchor.center().y() > screen->geometry.center().y();
    const int room = roomBeside(anchor, screen->available, above);
    // With no room left the asked height stays, and keptInside alone decides the place.
    if (room > 0)
        size.setHeight(std::min(size.height(), room));
    QRect frame(QPoint(anchor.left(), anchor.top() + anchor.height()), size);
    // Runs after the height was cut, since moveBottom keeps the size: the panel's last row ends
    // just over the anchor's first.
    if (above)
        frame.moveBottom(anchor.top() - 1);
    return keptInside(frame, screen->available);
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
    // The side is chosen by the same test as in underOrAbove; if the two differed, the room
    // checked would not be the room used.
    if (!screen || size.width() > screen->available.width()
        || roomBeside(anchor, screen->available, anchor.center().y() > screen->geometry.center().y()) <= 0)
        return std::nullopt;
    return underOrAbove(anchor, size, screen);
}

} // namespace velora
