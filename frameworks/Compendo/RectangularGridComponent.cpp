/*
 * Names the nib; everything else comes from the shared cell.
 */
#include "RectangularGridComponent.h"

namespace velora {

RectangularGridComponent::RectangularGridComponent() : GridComponent(QStringLiteral("RectangularGridComponent")) {}

} // namespace velora
