/*
 * Works out the program's folders from the XDG variables, falling back to places under the home
 * folder. The config, data, cache and state folders are made on request, while the runtime folder
 * must also pass a check of its owner and permissions before it is returned.
 */
#include "Paths.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace velora::paths {
namespace {
// The path is returned whether or not mkpath could make it, so a caller learns of a failure when
// it uses the folder.
QString under(const char* variable, const QString& homeRelative)
{
    const QString dir = baseDir(variable, homeRelative) + QStringLiteral("/Velora");
    QDir().mkpath(dir);
    return dir;
}

bool isAbsolute(const QString& path)
{
    return !path.isEmpty() && QDir::isAbsolutePath(path);
}

// A folder itself (not a link to one) that this user owns and nobody else may enter.
bool isPrivateFolder(const QString& path)
{
    // lstat looks at a link itself, so a link to a folder fails S_ISDIR. Mode 0700 passes; 0750
    // does not, because the group has bits.
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}
} // namespace

QString baseDir(const char* variable, const QString& homeRelative)
{
    const QString value = qEnvironmentVariable(variable);
    return isAbsolute(value) ? value : QDir::homePath() + homeRelative;
}

QStringList baseDirs(const char* variable, const QString& fallback)
{
    const QString value = qEnvironmentVariable(variable);
    if (value.isEmpty())
        return {fallback};
    QStringList dirs;
    // "/a::b:/c" gives /a and /c; a list holding only relative entries gives an empty result, not
    // the fallback.
    for (const QString& dir : value.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (isAbsolute(dir))
            dirs.append(dir);
    return dirs;
}

QString configDir() { return under("XDG_CONFIG_HOME", QStringLiteral("/.config")); }
QString dataDir() { return under("XDG_DATA_HOME", QStringLiteral("/.local/share")); }
QString cacheDir() { return under("XDG_CACHE_HOME", QStringLiteral("/.cache")); }
QString stateDir() { return under("XDG_STATE_HOME", QStringLiteral("/.local/state")); }

QString runtimeFallbackDir()
{
    return QDir::tempPath() + QStringLiteral("/velora-runtime-") + QString::number(::geteuid());
}

QString runtimeDirRefusal()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return QStringLiteral("neither XDG_RUNTIME_DIR (%1) nor %2 is a folder of this user's that nobody else may enter")
        .arg(runtime.isEmpty() ? QStringLiteral("unset") : runtime, runtimeFallbackDir());
}

std::optional<QString> runtimeDir()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (isAbsolute(runtime) && isPrivateFolder(runtime))
        return runtime;
    // The temporary folder is shared: a folder already there is used only when it is ours alone.
    const QString fallback = runtimeFallbackDir();
    ::mkdir(QFile::encodeName(fallback).constData(), S_IRWXU);
    // The outcome of mkdir is not consulted: it fails when the folder already exists, and this
    // check decides in either case.
    if (isPrivateFolder(fallback))
        return fallback;
    return std::nullopt;
}

} // namespace velora::paths
