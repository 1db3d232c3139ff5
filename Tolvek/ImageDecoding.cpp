#include "ImageDecoding.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QPainter>
#include <algorithm>

namespace velora {

namespace {

// Used where the limit is switched off: decoding must stay bounded all the same.
constexpr qint64 kFallbackLimitBytes = 256ll * 1024 * 1024;

QImage decoded(QImageReader& reader)
{
    return fitsDecodingLimit(reader) ? reader.read() : QImage();
}

} // namespace

bool fitsDecodingLimit(QImageReader& reader)
{
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return false;
    const int limitMegabytes = QImageReader::allocationLimit();
    const qint64 limit = limitMegabytes > 0 ? qint64(limitMegabytes) * 1024 * 1024 : kFallbackLimitBytes;
    const QImage::Format format = reader.imageFormat();
    const qint64 bytesPerPixel =
        std::max<qint64>(4, format == QImage::Format_Invalid ? 0 : (QImage::toPixelFormat(format).bitsPerPixel() + 7) / 8);
    return qint64(size.width()) * size.height() <= limit / bytesPerPixel;
}

QImage decodedPicture(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return decoded(reader);
}

QImage decodedPicture(const QString& path)
{
    QImageReader reader(path);
    return decoded(reader);
}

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
