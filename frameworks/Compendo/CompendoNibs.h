#pragma once

namespace velora {

// Registers the grid cells' nibs in the framework's bundle; part of startCompendo().
void registerCompendoNibs();

} // namespace velora
