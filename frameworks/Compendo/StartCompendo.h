#pragma once

#include <QString>

namespace velora {

// The bundle that holds the framework's nibs: "Compendo".
const QString& compendoBundle();

// Registers the framework's nibs (its grid cells); call once at start-up, after startRivulo()
// and before the first cell is made.
void startCompendo();

} // namespace velora
