#pragma once

#include <QString>

namespace velora::paths {

// Velora's folders under the XDG base directories; read from the environment on every call so
// tests can point them at temporary folders. Each folder is created on first use.
QString configDir();   // $XDG_CONFIG_HOME/Velora
QString dataDir();     // $XDG_DATA_HOME/Velora
QString cacheDir();    // $XDG_CACHE_HOME/Velora
QString stateDir();    // $XDG_STATE_HOME/Velora

} // namespace velora::paths
