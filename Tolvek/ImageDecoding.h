#pragma once

#include <QImage>
#include <optional>

namespace velora {

// A fully decoded, opaque RGBX bitmap of the image (8 bits per component, width x 4 bytes per
// row, sRGB), ready to hand to the desktop without further conversion; transparent parts come
// out over black. Nothing for a null image or when the bitmap cannot be allocated.
// Touches no screen object, so it runs on any thread.
std::optional<QImage> cgDecompressed(const QImage& image);

// The same bitmap keeping the image's size in points (its device pixel ratio).
std::optional<QImage> decompressed(const QImage& image);

} // namespace velora
