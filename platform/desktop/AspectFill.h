#pragma once

#include <QImage>
#include <QSize>

namespace velora::desktop {

// `image` scaled to cover `size` keeping its aspect ratio, centred, the overflow cut off. Only
// the visible part of the source is scaled, so a huge picture costs no more than the screen.
QImage aspectFilled(const QImage& image, const QSize& size);

} // namespace velora::desktop
