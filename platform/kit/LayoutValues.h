#pragma once

#include "kit/EdgeInsets.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

namespace velora::kit {

// Geometry that a delegate or a layout hands the collection view. A value that is not a
// finite, non-negative length reads 0 and costs one console line naming `what`; origins may be
// negative but must be finite.
double checkedLength(double value, const QString& what);
QSizeF checkedSize(const QSizeF& size, const QString& what);
EdgeInsets checkedInsets(const EdgeInsets& insets, const QString& what);
QRectF checkedFrame(const QRectF& frame, const QString& what);

} // namespace velora::kit
