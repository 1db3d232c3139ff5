/*
 * Seeds the relay with an image, so its first subscriber receives one.
 */
#include "Appearance.h"

#include "kit/Image.h"

namespace velora {

Appearance::Appearance() : backImage_(kit::imageNamed(QStringLiteral("Back"))), backVisibility_(false) {}

} // namespace velora
