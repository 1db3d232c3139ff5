#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace velora::paths {

// Velora's folders under the XDG base directories; read from the environment on every call so
// tests can point them at temporary folders. Each folder is created on first use.
QString configDir();   // $XDG_CONFIG_HOME/Velora
QString dataDir();     // $XDG_DATA_HOME/Velora
QString cacheDir();    // $XDG_CACHE_HOME/Velora
QString stateDir();    // $XDG_STATE_HOME/Velora

// The base folder `variable` names when its value is an absolute path, else `homeRelative`
// under the home folder: the XDG rules ignore relative values.
QString baseDir(const char* variable, const QString& homeRelative);
// The absolute folders of the colon-separated list in `variable`, or `fallback` when it is
// unset or empty.
QStringList baseDirs(const char* variable, const QString& fallback);

// The user's runtime folder: $XDG_RUNTIME_DIR when it is an absolute path to a folder of the
// user's that nobody else may enter, else "velora-runtime-<uid>" in the temporary folder, made
// so. None when that one exists but is not such a folder (another user may have put it there).
std::optional<QString> runtimeDir();
// The folder runtimeDir() falls back to, and why it finds none, naming the folders it refused.
QString runtimeFallbackDir();
QString runtimeDirRefusal();

} // namespace velora::paths
