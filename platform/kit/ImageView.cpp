/*
 * Draws one icon centred in a widget, at a size worked out from the icon's natural size, the
 * widget's size and the scaling mode. That same drawn size decides whether the widget may tell Qt
 * it paints itself opaquely, so the image, mode, opacity and resize handlers all recompute the
 * flag.
 */
#include "ImageView.h"

#include <QPainter>

namespace velora::kit {

ImageView::ImageView(QWidget* parent) : QWidget(parent) {}

void ImageView::setImage(const QIcon& image)
{
    image_ = image;
    updateOpacity();
    // The size hint follows the image, so layouts have to ask again; a change of scaling leaves
    // the hint as it was.
    updateGeometry();
    update();
}

void ImageView::setImageScaling(Scaling scaling)
{
    scaling_ = scaling;
    updateOpacity();
    update();
}

void ImageView::setOpaqueWhenFilled(bool opaque)
{
    opaqueWhenFilled_ = opaque;
    updateOpacity();
}

void ImageView::updateOpacity()
{
    bool opaque = false;
    // Any uncovered margin would keep stale pixels under this attribute, so the image must fill
    // the view exactly.
    if (opaqueWhenFilled_ && drawnSize() == size()) {
        // A pixmap made from a picture whose pixels are all opaque has no alpha channel.
        const QSize natural = naturalSize();
        opaque = !image_.pixmap(natural).hasAlpha();
    }
    if (opaque != testAttribute(Qt::WA_OpaquePaintEvent))
        setAttribute(Qt::WA_OpaquePaintEvent, opaque);
}

void ImageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateOpacity();
}

QSize ImageView::naturalSize() const
{
    // The smallest size is the one-times image; larger ones are its sharper variants.
    const auto sizes = image_.availableSizes();
    if (sizes.isEmpty())
        return image_.isNull() ? QSize() : image_.actualSize(QSize(256, 256));
    // Compares areas: with 24x24 and 48x48 on offer the natural size is 24x24.
    QSize smallest = sizes.first();
    for (const QSize& size : sizes)
        if (size.width() * size.height() < smallest.width() * smallest.height())
            smallest = size;
    return smallest;
}

QSize ImageView::sizeHint() const
{
    const QSize natural = naturalSize();
    return natural.isValid() ? natural : QSize(0, 0);
}

QSize ImageView::drawnSize() const
{
    const QSize natural = naturalSize();
    if (!natural.isValid() || natural.isEmpty())
        return {};
    switch (scaling_) {
    case Scaling::None: return natural;
    case Scaling::AxesIndependently: return size();
    case Scaling::ProportionallyDown:
        // An image that fits is never enlarged; one of 100x50 in a 50x50 view becomes 50x25.
        if (natural.width() <= width() && natural.height() <= height())
            return natural;
        return natural.scaled(size(), Qt::KeepAspectRatio);
    case Scaling::ProportionallyUpOrDown: return natural.scaled(size(), Qt::KeepAspectRatio);
    }
    return natural;
}

void ImageView::paintEvent(QPaintEvent*)
{
    const QSize drawn = drawnSize();
    if (drawn.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // With no scaling the image may exceed the view: 100 wide in 50 starts at -25, so both sides
    // are cut equally.
    const QRect target(QPoint((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), drawn);
    // An icon may return a pixmap smaller than asked for; drawing into the target rectangle
    // stretches it to the computed size.
    const QPixmap pixmap = image_.pixmap(drawn, devicePixelRatioF(), isEnabled() ? QIcon::Normal : QIcon::Disabled);
    painter.drawPixmap(target, pixmap);
}

} // namespace velora::kit
