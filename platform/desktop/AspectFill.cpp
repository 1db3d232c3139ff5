/*
 * Cuts the centred part with the target's proportions out of an image, then scales that part to
 * the target.
 */
#include "desktop/AspectFill.h"

#include <algorithm>

namespace velora::desktop {

QImage aspectFilled(const QImage& image, const QSize& size)
{
    if (image.isNull() || size.isEmpty())
        return {};
    // The larger ratio covers both sides: 4000x3000 onto 1920x1080 gives max(0.48, 0.36) = 0.48,
    // so 4000x2250 of the source is visible, from y = 375.
    const double scale = std::max(double(size.width()) / image.width(), double(size.height()) / image.height());
    // The source rectangle that lands on the target, centred.
    const int sourceWidth = std::clamp(int(size.width() / scale + 0.5), 1, image.width());
    const int sourceHeight = std::clamp(int(size.height() / scale + 0.5), 1, image.height());
    const QRect visible((image.width() - sourceWidth) / 2, (image.height() - sourceHeight) / 2, sourceWidth,
                        sourceHeight);
    const QImage piece = visible == image.rect() ? image : image.copy(visible);
    if (piece.size() == size)
        return piece;
    return piece.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace velora::desktop
