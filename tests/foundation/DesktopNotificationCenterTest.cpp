/*
 * Runs DesktopNotificationCenter against a stub server over the real session bus: a delivery
 * reaches the stub as a method call, and signals sent by hand travel back to the center and on to
 * its delegate. The stub, an intruder and the center each have their own connection, so the bus
 * tells them apart as senders. Tests wait for an expected change with waitUntil, and call settle()
 * before asserting that nothing happened. Ids follow from the order of deliveries, and the tests
 * write them out as numbers.
 */
#include "foundation/DesktopNotificationCenter.h"

#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QCoreApplication>
#include <QDBusMessage>
#include <gtest/gtest.h>

namespace velora {
namespace {

const QString path = QStringLiteral("/org/freedesktop/Notifications");

// A notification server on its own connection: records what it is asked and sends the signals
// the test tells it to.
class StubServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit StubServer(QDBusConnection bus) : bus_(std::move(bus))
    {
        // The object goes up before the name is taken, so whoever sees the name owned finds the
        // object there.
        bus_.registerObject(path, this, QDBusConnection::ExportScriptableSlots);
        bus_.registerService(DesktopNotificationCenter::serviceName);
    }
    ~StubServer() override
    {
        // Qt keeps a named connection open after the stub is gone; without this the name would
        // stay owned with no object behind it.
        bus_.unregisterService(DesktopNotificationCenter::serviceName);
        bus_.unregisterObject(path);
    }

    QStringList shown;
    QList<uint> closed;

public slots:
    Q_SCRIPTABLE uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
                             const QStringList& actions, const QVariantMap&, int)
    {
        shown.append(summary + "|" + body + "|" + actions.join(','));
        // Counted after the append, so the first notification gets 41 and the second 42.
        return uint(shown.size() + 40);
    }
    // Only records the id and sends no NotificationClosed back, so a notification that disappears
    // after a click was dropped by the center itself.
    Q_SCRIPTABLE void CloseNotification(uint id) { closed.append(id); }

private:
    QDBusConnection bus_;
};

void emitSignal(QDBusConnection bus, const QString& name, const QVariantList& arguments)
{
    // The service name serves as the interface name too.
    QDBusMessage signal = QDBusMessage::createSignal(path, DesktopNotificationCenter::serviceName, name);
    signal.setArguments(arguments);
    bus.send(signal);
}

class RecordingDelegate final : public UserNotificationCenterDelegate {
public:
    bool userNotificationCenterShouldPresent(UserNotificationCenter&, const UserNotification&) override
    {
        return present;
    }
    void userNotificationCenterDidActivate(UserNotificationCenter& center, const UserNotification& notification) override
    {
        clicked.append(notification.identifier);
        // Removes the notification while the center is still inside its call to the delegate.
        center.removeDeliveredNotification(notification);
    }
    bool present = true;
    QStringList clicked;
};

class DesktopNotificationCenterTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running without a bus.
    void SetUp() override { ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()); }

    // Delivers one notification and waits until the server holds it.
    void deliverOne(const QString& identifier)
    {
        // Measured against the size before, so a second delivery waits for 2, not for the 1
        // already there.
        const auto before = center.deliveredNotifications().size();
        center.deliver({identifier, QStringLiteral("Title"), QStringLiteral("Text")});
        ASSERT_TRUE(test::waitUntil([&] { return center.deliveredNotifications().size() == before + 1; }));
    }

    // Lets signals already sent arrive.
    void settle()
    {
        QDBusMessage ping = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                           QStringLiteral("/org/freedesktop/DBus"),
                                                           QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"));
        // The bus handles one connection's messages in order, so once GetId is answered, the
        // signals sent earlier on that connection have been routed.
        for (auto* bus : {&serverBus, &intruderBus})
            bus->call(ping);
        // The same round trip on the receiving connection brings in what was routed to it; the
        // event loop then hands it out.
        QDBusConnection::sessionBus().call(ping);
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }

    QDBusConnection serverBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stub-server"));
    QDBusConnection intruderBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("intruder"));
    // Declared before the center, so the server's name is already taken when the center is
    // constructed.
    StubServer server{serverBus};
    DesktopNotificationCenter center{QDBusConnection::sessionBus()};
    RecordingDelegate delegate;
};

TEST_F(DesktopNotificationCenterTest, AClickReachesTheDelegateAndRemovingClosesItOnTheServer)
{
    center.setDelegate(&delegate);
    deliverOne(QStringLiteral("first"));
    deliverOne(QStringLiteral("second"));
    EXPECT_EQ(server.shown, (QStringList{"Title|Text|default,", "Title|Text|default,"}));

    // 42 is "second", so the click has to be matched by id and not by the oldest entry.
    emitSignal(serverBus, QStringLiteral("ActionInvoked"), {uint(42), QStringLiteral("default")});
    ASSERT_TRUE(test::waitUntil([&] { return !delegate.clicked.isEmpty(); }));
    EXPECT_EQ(delegate.clicked, QStringList{"second"});
    ASSERT_TRUE(test::waitUntil([&] { return !server.closed.isEmpty(); }));
    EXPECT_EQ(server.closed, QList<uint>{42});
    EXPECT_EQ(center.deliveredNotifications().size(), 1);
}

TEST_F(DesktopNotificationCenterTest, SignalsFromAnotherSenderOrForAnotherActionAreIgnored)
{
    center.setDelegate(&delegate);
    deliverOne(QStringLiteral("only"));
    // Each of these four signals is wrong in one respect: the first two in their sender, the third
    // in its action, the last in an id never given out.
    emitSignal(intruderBus, QStringLiteral("ActionInvoked"), {uint(41), QStringLiteral("default")});
    emitSignal(intruderBus, QStringLiteral("NotificationClosed"), {uint(41), uint(2)});
    emitSignal(serverBus, QStringLiteral("ActionInvoked"), {uint(41), QStringLiteral("other")});
    emitSignal(serverBus, QStringLiteral("ActionInvoked"), {uint(7), QStringLiteral("default")});
    settle();
    EXPECT_TRUE(delegate.clicked.isEmpty());
    EXPECT_EQ(center.deliveredNotifications().size(), 1);

    // The same arguments the intruder sent, now from the server, do remove it: only the sender
    // made the difference.
    emitSignal(serverBus, QStringLiteral("NotificationClosed"), {uint(41), uint(2)});
    ASSERT_TRUE(test::waitUntil([&] { return center.deliveredNotifications().isEmpty(); }));
}

TEST_F(DesktopNotificationCenterTest, NothingIsShownWhenTheDelegateDeclinesOrNoServerRuns)
{
    delegate.present = false;
    center.setDelegate(&delegate);
    center.deliver({QStringLiteral("declined"), QStringLiteral("T"), QString()});
    settle();
    EXPECT_TRUE(server.shown.isEmpty());

    serverBus.unregisterService(DesktopNotificationCenter::serviceName);
    // The delegate agrees again, so only the missing server can keep this one from being shown.
    delegate.present = true;
    center.deliver({QStringLiteral("nobody"), QStringLiteral("T"), QString()});
    settle();
    EXPECT_TRUE(server.shown.isEmpty());
    EXPECT_TRUE(center.deliveredNotifications().isEmpty());

    DesktopNotificationCenter offline{QDBusConnection(QStringLiteral("not-connected"))};
    offline.deliver({QStringLiteral("offline"), QStringLiteral("T"), QString()});
    EXPECT_TRUE(offline.deliveredNotifications().isEmpty());
}

} // namespace
} // namespace velora

#include "DesktopNotificationCenterTest.moc"
