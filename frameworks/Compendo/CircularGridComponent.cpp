/*
 * Supplies a circular mask as the picture's processor; one immutable instance, made on first use,
 * serves every cell.
 */
#include "CircularGridComponent.h"

#include "Fotrel/CircularMaskProcessor.h"

namespace velora {

CircularGridComponent::CircularGridComponent() : GridComponent(QStringLiteral("CircularGridComponent")) {}

ImageProcessorPtr CircularGridComponent::pictureProcessor() const
{
    static const auto circle = std::make_shared<const CircularMaskProcessor>();
    return circle;
}

} // namespace velora
