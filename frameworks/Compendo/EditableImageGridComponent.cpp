/*
 * Chooses the nib and leaves the rest to the shared cell.
 */
#include "EditableImageGridComponent.h"

namespace velora {

EditableImageGridComponent::EditableImageGridComponent() : GridComponent(QStringLiteral("EditableImageGridComponent")) {}

} // namespace velora
