#pragma once

#include "player/SleepEventSource.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace velora {

// Sleep reports read from one D-Bus signal. Only the signals sent by the current owner of the
// service's well-known name count: any other client of the bus can emit a signal with the same
// path, interface and name, and must not be able to put the player to sleep or wake it.
class DBusSleepSource final : public SleepEventSource {
public:
    struct Match {
        QString service;
        QString path;
        QString interface;
        QString name;
    };
    // The report a signal carries; nothing when the signal tells nothing about sleep.
    using Decoder = std::function<std::optional<bool>(const QDBusMessage&)>;

    DBusSleepSource(QDBusConnection bus, Match match, Decoder decode);

    // logind's PrepareForSleep: true before the computer sleeps, false after it woke.
    static std::shared_ptr<DBusSleepSource> systemSleep(const QDBusConnection& bus);
    // The desktop's display power-saving mode (Mutter's PowerSaveMode): true once the screens
    // are in standby, suspend or off, false when they are on again.
    static std::shared_ptr<DBusSleepSource> displayPower(const QDBusConnection& bus);
    // org.freedesktop.ScreenSaver's ActiveChanged.
    static std::shared_ptr<DBusSleepSource> screenSaver(const QDBusConnection& bus);

    // Delivered on the main thread. A bus that is not connected gives nothing.
    rx::Observable<bool> sleeps() const override;

private:
    QDBusConnection bus_;
    Match match_;
    Decoder decode_;
};

} // namespace velora
