#pragma once

#include <QPainterPath>

namespace velora::kit {

// Rebuilds a path element by element: moves, lines and cubic curves; an element of any other
// kind starts a new subpath at its point.
QPainterPath cgPath(const QPainterPath& bezierPath);

} // namespace velora::kit
