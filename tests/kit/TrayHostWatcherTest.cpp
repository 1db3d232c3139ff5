#include "kit/TrayHostWatcher.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QEvent>
#include <gtest/gtest.h>

using namespace velora;

namespace {

// Counts the bus's deliveries to the watcher on this thread: to it, or to its name watchers.
struct Deliveries : QObject {
    explicit Deliveries(const QObject& watcher) : watcher(&watcher) { QCoreApplication::instance()->installEventFilter(this); }
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::MetaCall
            && (object == watcher || (object->parent() == watcher && qobject_cast<QDBusServiceWatcher*>(object))))
            ++count;
        return false;
    }
    const QObject* watcher;
    int count = 0;
};

} // namespace

// Every program that joins or leaves the bus changes a name's owner: the watcher hears only of the
// names its hosts own, and still sees a host go whose watcher never says so.
TEST(TrayHostWatcher, HearsOfItsHostsNamesAndOfNoOther)
{
    test::FakeStatusNotifierWatcher watcher(false);
    ASSERT_TRUE(watcher.ownsName());
    const QString hostConnection = QStringLiteral("panel-host");
    {
        QDBusConnection host = QDBusConnection::connectToBus(QDBusConnection::SessionBus, hostConnection);
        ASSERT_TRUE(host.registerService(QStringLiteral("org.kde.StatusNotifierHost-5151-1")));
    }
    watcher.registerHost();
    kit::TrayHostWatcher hosts(QDBusConnection::sessionBus());
    const Deliveries deliveries(hosts);
    ASSERT_TRUE(test::waitUntil([&] { return hosts.statusNotifierHostRegistered(); }));
    const int before = deliveries.count;

    const QString otherConnection = QStringLiteral("other-programs");
    {
        QDBusConnection others = QDBusConnection::connectToBus(QDBusConnection::SessionBus, otherConnection);
        for (int i = 0; i < 100; ++i) {
            const QString name = QStringLiteral("org.example.Program%1").arg(i);
            ASSERT_TRUE(others.registerService(name));
            ASSERT_TRUE(others.unregisterService(name));
        }
    }
    QDBusConnection::disconnectFromBus(otherConnection);
    // A round trip on the watcher's own connection: the bus's signals before it are in, and
    // what they posted to this thread is delivered next.
    ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.example.Program0")));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(deliveries.count - before, 0) << "deliveries for other programs' names";

    watcher.unregisterHost(false);
    QDBusConnection::disconnectFromBus(hostConnection);
    EXPECT_TRUE(test::waitUntil([&] { return !hosts.statusNotifierHostRegistered(); }));
    EXPECT_GT(deliveries.count, before);
}
