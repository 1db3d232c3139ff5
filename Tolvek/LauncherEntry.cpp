#include "LauncherEntry.h"

#include "foundation/SessionBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace velora {

LauncherEntry::LauncherEntry(QString desktopId)
    : desktopId_(std::move(desktopId))
{
}

const LauncherEntry& LauncherEntry::application()
{
    static const LauncherEntry entry(QStringLiteral(VELORA_DESKTOP_ID));
    return entry;
}

QString LauncherEntry::objectPath() const
{
    // Listeners match on the interface and read the app URI; the path only has to be valid
    // (letters, digits and "_") and stable.
    QString element = desktopId_;
    for (QChar& c : element) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128))
            c = QLatin1Char('_');
    }
    return QStringLiteral("/com/canonical/unity/launcherentry/") + element;
}

bool LauncherEntry::update(qint64 count, bool countVisible) const
{
    auto bus = sessionBus();
    if (!bus.isConnected())
        return false;
    auto signal = QDBusMessage::createSignal(objectPath(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                             QStringLiteral("Update"));
    const QVariantMap properties{
        {QStringLiteral("count"), QVariant::fromValue(count)},
        {QStringLiteral("count-visible"), countVisible},
    };
    signal << appUri() << properties;
    return bus.send(signal);
}

} // namespace velora
