/*
 * Maps the favourite state to one of two named heart images.
 */
#include "CompendoImages.h"

#include "kit/Image.h"

namespace velora {

QIcon favoriteImage(bool favorite)
{
    return kit::imageNamed(favorite ? QStringLiteral("compendo_heart_filled") : QStringLiteral("compendo_heart"));
}

} // namespace velora
