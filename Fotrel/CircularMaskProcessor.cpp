/*
 * Draws the picture through an elliptical clip onto a transparent canvas of the same pixel size.
 */
#include "CircularMaskProcessor.h"

#include <QPainter>
#include <QPainterPath>

namespace velora {

QImage CircularMaskProcessor::process(const QImage& image) const
{
    // A null image has no size to build a canvas from.
    if (image.isNull())
        return image;
    QImage canvas(image.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    const QRect bounds(QPoint(0, 0), image.size());
    QPainterPath ellipse;
    ellipse.addEllipse(bounds);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    // The clip must be set before drawing, or the corners would be painted too.
    painter.setClipPath(ellipse);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
    painter.drawImage(bounds, image);
    painter.end();
    return canvas;
}

} // namespace velora
