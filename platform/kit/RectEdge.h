#pragma once

#include <QRect>
#include <QSize>

namespace velora::kit {

// The side of a rectangle a popup opens on, with the platform's raw values. Read once, in
// y-down view coordinates: MaxY is the bottom side (tooltips sit under their button), MinY the
// top side (pickers open above it).
enum class RectEdge { MinX = 0, MinY = 1, MaxX = 2, MaxY = 3 };

// The frame of a popup of `size` next to `anchor` on `edge`, centred along that side. A popup
// that does not fit the screen on that side opens on the opposite one; across the side it is
// shifted to stay on the screen. All rectangles in global coordinates.
QRect popupFrame(const QRect& anchor, const QSize& size, RectEdge edge, const QRect& screen);

} // namespace velora::kit
