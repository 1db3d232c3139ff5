#include "RectEdge.h"

#include <algorithm>

namespace velora::kit {

namespace {

// Keeps [start, start + length) inside [low, high) where it can; a popup longer than the screen
// keeps its start on the screen.
int fit(int start, int length, int low, int high)
{
    return std::max(low, std::min(start, high - length));
}

} // namespace

QRect popupFrame(const QRect& anchor, const QSize& size, RectEdge edge, const QRect& screen)
{
    const int w = size.width();
    const int h = size.height();
    // QRect's right() and bottom() stop one pixel short; the edges here are exclusive ends.
    const int anchorRight = anchor.x() + anchor.width();
    const int anchorBottom = anchor.y() + anchor.height();
    const int screenRight = screen.x() + screen.width();
    const int screenBottom = screen.y() + screen.height();

    int x = anchor.x() + (anchor.width() - w) / 2;
    int y = anchor.y() + (anchor.height() - h) / 2;
    switch (edge) {
    case RectEdge::MaxY:
        y = anchorBottom + h <= screenBottom ? anchorBottom : anchor.y() - h;
        break;
    case RectEdge::MinY:
        y = anchor.y() - h >= screen.y() ? anchor.y() - h : anchorBottom;
        break;
    case RectEdge::MaxX:
        x = anchorRight + w <= screenRight ? anchorRight : anchor.x() - w;
        break;
    case RectEdge::MinX:
        x = anchor.x() - w >= screen.x() ? anchor.x() - w : anchorRight;
        break;
    }
    if (edge == RectEdge::MinY || edge == RectEdge::MaxY)
        x = fit(x, w, screen.x(), screenRight);
    else
        y = fit(y, h, screen.y(), screenBottom);
    return QRect(x, y, w, h);
}

} // namespace velora::kit
