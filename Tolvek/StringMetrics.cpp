#include "StringMetrics.h"

#include <QFontMetricsF>
#include <limits>

namespace velora {

QSizeF sizeWithAttributes(const QString& text, const QFont& font)
{
    return QFontMetricsF(font).size(Qt::TextSingleLine, text);
}

QRectF opticalBoundingRect(const QString& text, const QFont& font)
{
    const qreal unbounded = std::numeric_limits<float>::max();
    const QRectF bounds = QFontMetricsF(font).boundingRect(QRectF(0, 0, unbounded, unbounded), 0, text);
    return QRectF(QPointF(0, 0), bounds.size());
}

} // namespace velora
