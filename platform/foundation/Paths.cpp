#include "Paths.h"

#include <QDir>

namespace velora::paths {
namespace {
QString under(const char* variable, const QString& fallback)
{
    QString base = qEnvironmentVariable(variable);
    if (base.isEmpty())
        base = QDir::homePath() + fallback;
    const QString dir = base + QStringLiteral("/Velora");
    QDir().mkpath(dir);
    return dir;
}
} // namespace

QString configDir() { return under("XDG_CONFIG_HOME", QStringLiteral("/.config")); }
QString dataDir() { return under("XDG_DATA_HOME", QStringLiteral("/.local/share")); }
QString cacheDir() { return under("XDG_CACHE_HOME", QStringLiteral("/.cache")); }
QString stateDir() { return under("XDG_STATE_HOME", QStringLiteral("/.local/state")); }

} // namespace velora::paths
