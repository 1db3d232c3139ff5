/*
 * Tints the image anew on each paint, so a colour change needs only a repaint.
 */
#include "ColoredImageView.h"

#include "kit/Image.h"

#include <QPainter>

namespace velora {

ColoredImageView::ColoredImageView(QWidget* parent) : kit::ImageView(parent) {}

void ColoredImageView::setImageColor(const QColor& color)
{
    imageColor_ = color;
    update();
}

void ColoredImageView::paintEvent(QPaintEvent*)
{
    if (image().isNull())
        return;
    QPainter painter(this);
    const QSize size = drawnSize();
    // Centred: a drawn size of 16 by 16 in a view of 40 by 20 starts at (12, 2).
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    kit::tinted(image(), imageColor_).paint(&painter, target);
}

} // namespace velora
