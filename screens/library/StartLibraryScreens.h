#pragma once

namespace velora {

// Registers what these screens load by name (the grid screens' and placeholder's nibs, the grid
// cells' nibs) unless done before; the program does not register them at start-up yet.
void startLibraryScreens();

} // namespace velora
