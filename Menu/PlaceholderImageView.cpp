/*
 * Overrides the inherited tint with the kit's secondary label colour, asked for at each call.
 */
#include "PlaceholderImageView.h"

#include "kit/Color.h"

namespace velora {

QColor PlaceholderImageView::tint() const
{
    return kit::secondaryLabelColor();
}

} // namespace velora
