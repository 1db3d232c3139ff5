/*
 * Sets up the shared grid cell with this cell's own nib.
 */
#include "EditableGridComponent.h"

namespace velora {

EditableGridComponent::EditableGridComponent() : GridComponent(QStringLiteral("EditableGridComponent")) {}

} // namespace velora
