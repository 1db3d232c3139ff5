#pragma once

#include "desktop/DesktopBackend.h"
#include "rx/PublishSubject.h"

#include <QHash>
#include <QStringList>

namespace velora::test {

// A desktop that shows what was last set on each monitor and logs every call as a line:
// "set <key> <file name>", "all <key> <file name>". A refused set shows nothing new.
class FakeDesktopBackend final : public desktop::DesktopBackend {
public:
    QHash<QString, QString> shown;
    QStringList log;
    bool refuse = false;
    // Logs "prepare <key> <file name>" when a set is made ready ahead.
    bool logPrepares = false;
    rx::PublishSubject<rx::Unit> workspaces;

    std::optional<QString> currentPicture(const desktop::Monitor& monitor) const override
    {
        if (!shown.contains(monitor.key))
            return std::nullopt;
        return shown.value(monitor.key);
    }
    bool setPicture(const desktop::Monitor& monitor, const QString& file, const QImage*) override
    {
        log.append(QStringLiteral("set %1 %2").arg(monitor.key, fileName(file)) + (refuse ? " refused" : ""));
        if (refuse)
            return false;
        shown.insert(monitor.key, file);
        return true;
    }
    Prepared preparePicture(const desktop::Monitor& monitor, const QString& file, const QImage* decoded) override
    {
        if (logPrepares)
            log.append(QStringLiteral("prepare %1 %2").arg(monitor.key, fileName(file)));
        return DesktopBackend::preparePicture(monitor, file, decoded);
    }
    void setOnAllWorkspaces(const desktop::Monitor& monitor, const QString& file) override
    {
        log.append(QStringLiteral("all %1 %2").arg(monitor.key, fileName(file)));
    }
    rx::Observable<rx::Unit> workspaceChanges() const override { return workspaces.asObservable(); }

private:
    static QString fileName(const QString& path) { return path.section(QLatin1Char('/'), -1); }
};

} // namespace velora::test
