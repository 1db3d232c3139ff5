/*
 * Checks that sources made on the session bus turn D-Bus signals into a stream of sleeping flags,
 * and that the sender decides whether a signal counts. Peers with connections of their own claim a
 * service name and emit signals, while the fixture records what the source reports. A dropped
 * signal leaves no trace to wait for, so the tests send one that must be heard after it and then
 * compare the whole recorded list. The table of kinds supplies the signal and arguments for each
 * source.
 */
#include "player/DBusSleepSource.h"
#include "rx/DisposeBag.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace velora;

namespace {

// The service is the name a peer registers; it does not go into the message, which carries only
// path, interface and member name.
struct Signal {
    QString service;
    QString path;
    QString interface;
    QString name;
};

struct Kind {
    const char* name;
    std::function<std::shared_ptr<DBusSleepSource>(const QDBusConnection&)> make;
    Signal signal;
    // The arguments of a signal that reports `sleeping`.
    std::function<QVariantList(bool sleeping)> arguments;
};

// The body of a PropertiesChanged signal: the interface concerned, its changed values, and the
// names of invalidated properties, empty here.
QVariantList powerSaveMode(int mode, const QString& interface = QStringLiteral("org.gnome.Mutter.DisplayConfig"))
{
    return {interface, QVariantMap{{QStringLiteral("PowerSaveMode"), mode}}, QStringList()};
}

// Each source as the system delivers it: logind's on the system bus, here on the test's own
// session bus, where the test can own the name.
const std::vector<Kind>& kinds()
{
    // The order matters: one test takes the display power entry by index 1, another takes the
    // screen saver as the last.
    static const std::vector<Kind> all = {
        {"system sleep", DBusSleepSource::systemSleep,
         {"org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep"},
         [](bool sleeping) { return QVariantList{sleeping}; }},
        {"display power", DBusSleepSource::displayPower,
         {"org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig", "org.freedesktop.DBus.Properties", "PropertiesChanged"},
         [](bool sleeping) { return powerSaveMode(sleeping ? 3 : 0); }},
        {"screen saver", DBusSleepSource::screenSaver,
         {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged"},
         [](bool sleeping) { return QVariantList{sleeping}; }},
    };
    return all;
}

// A client of the session bus of its own, as another process would be.
class Peer {
public:
    // Each peer alive at the same time needs a different connection name: Qt hands back the
    // existing connection for a name already in use, and two peers would then be one sender on the
    // bus.
    explicit Peer(const QString& connectionName)
        : name_(connectionName), bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
    {
    }
    // The connection closes once `bus_` has gone too, and the bus then releases the names it
    // owned.
    ~Peer() { QDBusConnection::disconnectFromBus(name_); }

    QDBusConnection& bus() { return bus_; }

    void emitSignal(const Signal& signal, const QVariantList& arguments)
    {
        auto message = QDBusMessage::createSignal(signal.path, signal.interface, signal.name);
        message.setArguments(arguments);
        // A failed assertion here leaves only this method; the calling test goes on.
        ASSERT_TRUE(bus_.send(message));
        // A call returns after the bus has handled everything this client sent before it, so
        // the signal has reached every receiver by the time a later signal of the owner does.
        bus_.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
    }

private:
    QString name_;
    QDBusConnection bus_;
};

class DBusSleepSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
    }

    std::vector<bool> received;
    // Declared after `received`, so the subscriptions end before the list they write to is
    // destroyed.
    rx::DisposeBag bag;

    void observe(const DBusSleepSource& source)
    {
        source.sleeps().subscribe([this](bool sleeping) { received.push_back(sleeping); }).disposed(bag);
    }
    // Returns once at least `count` values are there, so the tests still compare the exact list
    // afterwards.
    bool waitFor(std::size_t count)
    {
        return test::waitUntil([&] { return received.size() >= count; });
    }
};

} // namespace

TEST_F(DBusSleepSourceTest, OnlyTheOwnerOfTheNameIsHeard)
{
    for (const auto& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        received.clear();
        Peer owner(QStringLiteral("owner of ") + kind.name);
        Peer impostor(QStringLiteral("impostor of ") + kind.name);
        ASSERT_TRUE(owner.bus().registerService(kind.signal.service));
        const auto source = kind.make(QDBusConnection::sessionBus());
        observe(*source);

        // Waiting for this first value proves that the source is listening before the impostor
        // speaks.
        owner.emitSignal(kind.signal, kind.arguments(true));
        ASSERT_TRUE(waitFor(1));
        // The impostor sends the opposite value, so hearing it would show: the list would start
        // true, false instead of true, true.
        impostor.emitSignal(kind.signal, kind.arguments(false));
        owner.emitSignal(kind.signal, kind.arguments(true));
        ASSERT_TRUE(waitFor(2));

        EXPECT_EQ(received, (std::vector<bool>{true, true})) << "the impostor's wake is dropped";
        // Ends this kind's subscription before the next round clears and reuses the list.
        bag = rx::DisposeBag();
    }
}

TEST_F(DBusSleepSourceTest, TheSourceFollowsTheNameToItsNextOwner)
{
    const auto& screenSaver = kinds().back();
    // Made before `first` registers the name, so the source also has to pick up an owner that
    // appears later.
    const auto source = screenSaver.make(QDBusConnection::sessionBus());
    observe(*source);
    Peer first(QStringLiteral("first"));
    Peer second(QStringLiteral("second"));
    ASSERT_TRUE(first.bus().registerService(screenSaver.signal.service));
    first.emitSignal(screenSaver.signal, {true});
    ASSERT_TRUE(waitFor(1));

    ASSERT_TRUE(first.bus().unregisterService(screenSaver.signal.service));
    ASSERT_TRUE(second.bus().registerService(screenSaver.signal.service));
    // Compares unique connection names: the bus must report the one of `second` as owner before
    // the former owner speaks again.
    ASSERT_TRUE(test::waitUntil([] {
        return QDBusConnection::sessionBus().interface()->serviceOwner(QStringLiteral("org.freedesktop.ScreenSaver")).value() ==
               QDBusConnection(QStringLiteral("second")).baseService();
    }));
    first.emitSignal(screenSaver.signal, {false});
    second.emitSignal(screenSaver.signal, {true});
    ASSERT_TRUE(waitFor(2));

    EXPECT_EQ(received, (std::vector<bool>{true, true})) << "the former owner is no longer heard";
}

TEST_F(DBusSleepSourceTest, DisplayPowerReadsThePowerSaveMode)
{
    const auto& display = kinds()[1];
    Peer owner(QStringLiteral("display"));
    ASSERT_TRUE(owner.bus().registerService(display.signal.service));
    const auto source = display.make(QDBusConnection::sessionBus());
    observe(*source);

    owner.emitSignal(display.signal, powerSaveMode(1));                           // standby
    owner.emitSignal(display.signal, powerSaveMode(-1));                          // unknown: nothing
    owner.emitSignal(display.signal, powerSaveMode(2, QStringLiteral("other")));  // another interface
    owner.emitSignal(display.signal, {display.signal.service, QVariantMap{{QStringLiteral("Other"), 1}}, QStringList()});
    owner.emitSignal(display.signal, powerSaveMode(0));                           // on
    owner.emitSignal(display.signal, powerSaveMode(2));                           // suspend
    // The suspend signal comes last, so the three signals to be ignored have gone out before it.
    // Modes 1, 0 and 2 give true, false, true; had -1 counted as sleeping, the list would begin
    // true, true.
    ASSERT_TRUE(waitFor(3));

    EXPECT_EQ(received, (std::vector<bool>{true, false, true}));
}
