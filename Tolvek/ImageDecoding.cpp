#include "ImageDecoding.h"

#include <QColorSpace>
#include <QPainter>

namespace velora {

std::optional<QImage> cgDecompressed(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    QImage bitmap(image.width(), image.height(), QImage::Format_RGBX8888);
    if (bitmap.isNull())
        return std::nullopt;
    bitmap.fill(Qt::black);
    QImage source = image;
    source.setDevicePixelRatio(1.0);
    const QColorSpace srgb(QColorSpace::SRgb);
    if (source.colorSpace().isValid() && source.colorSpace() != srgb)
        source.convertToColorSpace(srgb);
    bitmap.setColorSpace(srgb);
    QPainter painter(&bitmap);
    painter.drawImage(QPointF(0, 0), source);
    painter.end();
    return bitmap;
}

std::optional<QImage> decompressed(const QImage& image)
{
    auto bitmap = cgDecompressed(image);
    if (bitmap)
        bitmap->setDevicePixelRatio(image.devicePixelRatio());
    return bitmap;
}

} // namespace velora
