#pragma once

#include <QBuffer>
#include <QImage>
#include <QtEndian>

namespace velora::test {

// Small files whose headers read as valid pictures of the given size, far larger than their
// bytes: what a hostile or broken server can send.

inline QByteArray encodedPicture(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A one-pixel PNG whose header declares width x height; its checksum is kept valid.
inline QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray png = encodedPicture(QImage(1, 1, QImage::Format_ARGB32), "PNG");
    // Signature (8), chunk length (4), "IHDR" (4), then width and height.
    qToBigEndian(width, png.data() + 16);
    qToBigEndian(height, png.data() + 20);
    quint32 crc = 0xffffffffu;
    for (int i = 12; i < 29; ++i) {
        crc ^= static_cast<quint8>(png[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    qToBigEndian(~crc, png.data() + 29);
    return png;
}

// A small greyscale JPEG whose frame header declares width x height.
inline QByteArray jpegClaiming(quint16 width, quint16 height)
{
    QImage grey(8, 8, QImage::Format_Grayscale8);
    grey.fill(128);
    QByteArray jpeg = encodedPicture(grey, "JPEG");
    const qsizetype frame = jpeg.indexOf(QByteArray("\xff\xc0", 2));
    if (frame < 0)
        return {};
    // Marker (2), length (2), precision (1), then height and width.
    qToBigEndian(height, jpeg.data() + frame + 5);
    qToBigEndian(width, jpeg.data() + frame + 7);
    return jpeg;
}

} // namespace velora::test
