/*
 * Sends launcher-entry updates over a real session bus and reads them back on a second connection,
 * checking the object path, the application URI and the property map that listeners receive. The
 * second test takes the bus address away and expects the update to report failure.
 */
#include "Tolvek/LauncherEntry.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QVariantMap>
#include <gtest/gtest.h>

using namespace velora;

namespace {
// Listens like a dock would: every launcher-entry update on the session bus.
class Listener : public QObject {
    Q_OBJECT
public:
    QList<QDBusMessage> received;

public slots:
    void update(const QDBusMessage& message) { received << message; }
};
} // namespace

TEST(LauncherEntry, BroadcastsTheCountToListeners)
{
    // A connection of its own, as a dock in another process has: the program's own connection
    // may hand its signals back to itself out of order.
    auto bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("launcher-entry-listener"));
    ASSERT_TRUE(bus.isConnected()) << "needs a session bus";
    Listener listener;
    // Empty service and path match any sender and object, so the signal is caught by interface and
    // name alone.
    ASSERT_TRUE(bus.connect({}, {}, "com.canonical.Unity.LauncherEntry", "Update", &listener,
                            SLOT(update(QDBusMessage))));

    const LauncherEntry entry("com.oxlune.Velora.desktop");
    EXPECT_TRUE(entry.update(3, true));
    EXPECT_TRUE(entry.update(0, false));
    // Delivery is asynchronous: both signals must be in before the first and second are read
    // below.
    ASSERT_TRUE(test::waitUntil([&] { return listener.received.size() == 2; }));

    const auto& shown = listener.received.at(0);
    // D-Bus path elements allow only letters, digits and underscores, hence the dots of the
    // desktop id turned into underscores.
    EXPECT_EQ(shown.path(), "/com/canonical/unity/launcherentry/com_oxlune_Velora_desktop");
    ASSERT_EQ(shown.arguments().size(), 2);
    EXPECT_EQ(shown.arguments().at(0).toString(), "application://com.oxlune.Velora.desktop");
    // A nested map arrives still marshalled, so it needs the cast before its values can be read.
    const auto properties = qdbus_cast<QVariantMap>(shown.arguments().at(1));
    EXPECT_EQ(properties.value("count").toLongLong(), 3);
    EXPECT_EQ(properties.value("count-visible").toBool(), true);

    const auto cleared = qdbus_cast<QVariantMap>(listener.received.at(1).arguments().at(1));
    EXPECT_EQ(cleared.value("count").toLongLong(), 0);
    EXPECT_EQ(cleared.value("count-visible").toBool(), false);
}

TEST(LauncherEntry, SendsNothingWithoutASessionBusAddress)
{
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_FALSE(LauncherEntry("com.oxlune.Velora.desktop").update(1, true));
    qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
}

#include "LauncherEntryTest.moc"
