#pragma once

#include "ImagePreviewItem.h"

namespace velora {

// The sign of a slide: right brings the new picture in from the right.
enum class SlideDirection { left = -1, right = 1 };

// Forward across the wrap from the last image to the first, or to a greater index unless that is
// the wrap from the first image to the last.
inline SlideDirection slideDirection(ImagePreviewItem::Location newLocation, int newIndex,
                                     ImagePreviewItem::Location previousLocation, int previousIndex)
{
    using Location = ImagePreviewItem::Location;
    const bool forward = (newLocation == Location::start && previousLocation == Location::end)
                         || (newIndex > previousIndex && !(newLocation == Location::end && previousLocation == Location::start));
    return forward ? SlideDirection::right : SlideDirection::left;
}

} // namespace velora
