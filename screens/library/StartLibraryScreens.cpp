/*
 * Looks up one nib per group as a probe and runs the group's registration just when that probe is
 * missing from the shared registry.
 */
#include "StartLibraryScreens.h"

#include "Compendo/StartCompendo.h"
#include "UI/CommonViewNibs.h"
#include "kit/Nib.h"

namespace velora {

void startLibraryScreens()
{
    auto& registry = kit::NibRegistry::shared();
    if (!registry.nib(QStringLiteral("AbstractGridViewController")))
        registerCommonViewNibs();
    if (!registry.nib(QStringLiteral("EditableGridComponent"), QStringLiteral("Compendo")))
        startCompendo();
}

} // namespace velora
