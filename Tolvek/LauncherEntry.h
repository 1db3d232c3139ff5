#pragma once

#include <QString>

namespace velora {

// The desktop's launcher-entry signal (com.canonical.Unity.LauncherEntry "Update"), through
// which docks and task bars that listen show a count on the program's icon. A broadcast: with
// no listener, or no session bus, nothing is shown and nothing waits.
class LauncherEntry {
public:
    // `desktopId` names the program's desktop entry ("com.oxlune.Velora.desktop").
    explicit LauncherEntry(QString desktopId);

    // The program's own entry.
    static const LauncherEntry& application();

    // Sends the count and whether to show it; false when there is no session bus to send on.
    bool update(qint64 count, bool countVisible) const;

    QString appUri() const { return QStringLiteral("application://") + desktopId_; }
    QString objectPath() const;

private:
    QString desktopId_;
};

} // namespace velora
