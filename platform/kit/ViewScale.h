#pragma once

#include <QSizeF>

class QWidget;

namespace velora::kit {

// Qt widgets map their coordinates to the window by translation only, so a view's scale is a
// factor its own painting applies. It composes along the parent chain like a transform.

// The size of the view's unit square in window coordinates.
QSizeF scale(const QWidget& view);
// Gives the view's unit square `size` in window coordinates, whatever its ancestors' scales,
// and repaints it.
void setScale(QWidget& view, const QSizeF& size);

} // namespace velora::kit
