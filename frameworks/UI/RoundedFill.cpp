/*
 * Paints a rounded rectangle from a pixmap held in Qt's global pixmap cache, drawing it anew when
 * the key is not found there.
 */
#include "RoundedFill.h"

#include <QPainter>
#include <QPaintDevice>
#include <QPixmap>
#include <QPixmapCache>

namespace velora {

void fillRoundedRect(QPainter& painter, const QRect& rect, double radius, const QColor& color)
{
    if (rect.isEmpty() || color.alpha() == 0)
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The pixel ratio belongs in the key: a shape rendered for a ratio of 1 would look blurred at
    // 2.
    const QString key = QStringLiteral("velora-rounded:%1x%2:%3:%4:%5")
                            .arg(rect.width())
                            .arg(rect.height())
                            .arg(radius)
                            .arg(color.rgba(), 8, 16, QLatin1Char('0'))
                            .arg(ratio);
    QPixmap shape;
    if (!QPixmapCache::find(key, &shape)) {
        // A 30x20 rect at ratio 2 gets 60x40 pixels; the ratio set next lets the drawing below
        // keep logical units.
        shape = QPixmap(rect.size() * ratio);
        shape.setDevicePixelRatio(ratio);
        shape.fill(Qt::transparent);
        QPainter fill(&shape);
        fill.setRenderHint(QPainter::Antialiasing);
        fill.setPen(Qt::NoPen);
        fill.setBrush(color);
        fill.drawRoundedRect(QRectF(QPointF(), QSizeF(rect.size())), radius, radius);
        fill.end();
        QPixmapCache::insert(key, shape);
    }
    painter.drawPixmap(rect.topLeft(), shape);
}

} // namespace velora
