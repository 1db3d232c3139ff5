#pragma once

#include <QImage>
#include <optional>

class QImageReader;

namespace velora {

// A fully decoded, opaque RGBX bitmap of the image (8 bits per component, width x 4 bytes per
// row, sRGB), ready to hand to the desktop without further conversion; transparent parts come
// out over black. Nothing for a null image or when the bitmap cannot be allocated.
// Touches no screen object, so it runs on any thread.
std::optional<QImage> cgDecompressed(const QImage& image);

// The same bitmap keeping the image's size in points (its device pixel ratio).
std::optional<QImage> decompressed(const QImage& image);

// Whether the picture a reader is set on has a valid size whose bitmap, at four bytes a pixel or
// more, stays within the image allocation limit. What fails here can never be decoded or shown;
// the check reads the header only.
bool fitsDecodingLimit(QImageReader& reader);

// The picture decoded from bytes or from a file; a null image when it is not a picture or fails
// fitsDecodingLimit, which is checked before anything is decoded.
QImage decodedPicture(const QByteArray& data);
QImage decodedPicture(const QString& path);

} // namespace velora
