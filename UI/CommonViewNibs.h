#pragma once

namespace velora {

// Registers the nibs of the common views in the main bundle: "AbstractGridViewController",
// "AbstractSectionViewController", "EmptyViewPlaceholder" and "WarningView".
void registerCommonViewNibs();

} // namespace velora
