#pragma once

#include <QColor>
#include <QRect>

class QPainter;

namespace velora {

// Fills `rect` with `color`, its corners rounded by `radius`, as an antialiased rounded
// rectangle would. The shape is drawn once per size, radius and colour and then copied: Qt
// splits an antialiased fill of many spans over its thread pool, which costs far more than the
// fill for the small shapes that grid cells paint every frame.
void fillRoundedRect(QPainter& painter, const QRect& rect, double radius, const QColor& color);

} // namespace velora
