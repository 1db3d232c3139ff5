#pragma once

#include <QString>

namespace velora {

// The bundle that holds the library's own nibs.
const QString& rivuloBundle();

// Registers the library's nibs; call once at start-up, before any of its controllers is made.
void startRivulo();

} // namespace velora
