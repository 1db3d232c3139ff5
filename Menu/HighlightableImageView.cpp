/*
 * Recolours an image by using its opacity as a stencil: the picture is drawn into a transparent
 * buffer, its colours are replaced by tint(), and the buffer is painted on the widget. The setters
 * only store state and ask for a repaint.
 */
#include "HighlightableImageView.h"

#include "kit/Color.h"

#include <QPainter>

namespace velora {

HighlightableImageView::HighlightableImageView(QWidget* parent) : ImageView(parent) {}

void HighlightableImageView::setHighlighted(bool highlighted)
{
    highlighted_ = highlighted;
    update();
}

void HighlightableImageView::setEnabled(bool enabled)
{
    enabled_ = enabled;
    update();
}

QColor HighlightableImageView::tint() const
{
    // Disabled wins over highlighted.
    if (!enabled_)
        return kit::secondaryLabelColor();
    return highlighted_ ? kit::selectedMenuItemTextColor() : kit::colorFromRgb(0x303133);
}

void HighlightableImageView::paintEvent(QPaintEvent*)
{
    if (image().isNull() || size().isEmpty())
        return;
    const double scale = devicePixelRatioF();
    const QSize pixels = size() * scale;
    // Aspect fill: the image covers the view, centred, cut at the longer sides.
    QImage source = image().pixmap(image().actualSize(QSize(1024, 1024))).toImage();
    // A 32x32 image in a 40x20 buffer becomes 40x40 and is drawn at y = -10, losing ten rows at
    // each end.
    source = source.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QImage shape(pixels, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    QPainter stencil(&shape);
    stencil.drawImage(QPoint((pixels.width() - source.width()) / 2, (pixels.height() - source.height()) / 2), source);
    // SourceIn keeps the fill only where the buffer is already opaque, in proportion to its alpha.
    stencil.setCompositionMode(QPainter::CompositionMode_SourceIn);
    stencil.fillRect(shape.rect(), tint());
    stencil.end();
    shape.setDevicePixelRatio(scale);
    QPainter(this).drawImage(QPoint(0, 0), shape);
}

} // namespace velora
