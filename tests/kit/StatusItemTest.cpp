/*
 * Tests the tray item over the session bus, with a fake watcher in place of the desktop's and Host
 * asking from a connection of its own. The item answers on the test's thread, so the event loop
 * must turn while a reply is awaited; hence the many waits. Normally the item finds a watcher with
 * a host, its backend becomes StatusNotifier, it registers its service name, and the host then
 * reads properties, activates it or fetches its menu. Other tests disturb this: no host, hosts
 * that leave, a watcher that never answers or restarts.
 */
#include "kit/DBusMenu.h"
#include "kit/Menu.h"
#include "kit/MenuItem.h"
#include "kit/StatusItem.h"
#include "kit/StatusNotifierItem.h"
#include "Printers.h"
#include "rx/DisposeBag.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>

using namespace velora;
using namespace velora::kit;
using namespace std::chrono_literals;

namespace {

// A tray host's side of the bus: a connection of its own.
class Host : public QObject {
    Q_OBJECT
public:
    // A named connection of its own makes the calls travel over the bus as those of another
    // program would.
    Host() : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("test-host"))) {}
    // Gives the name free, so that the next test's Host opens a new connection and does not get
    // this one.
    ~Host() override { QDBusConnection::disconnectFromBus(QStringLiteral("test-host")); }

    // The item answers on this thread, so the call must not block it.
    QDBusMessage call(const QString& service, const QString& interface, const QString& member, const QVariantList& args,
                      const QString& path = QStringLiteral("/StatusNotifierItem"))
    {
        auto message = QDBusMessage::createMethodCall(service, path, interface, member);
        message.setArguments(args);
        QDBusPendingCall pending = bus_.asyncCall(message);
        // When the wait runs out the check fails but the method goes on. The reply then has no
        // arguments, which the readers below turn into empty values.
        EXPECT_TRUE(test::waitUntil([&] { return pending.isFinished(); }));
        return pending.reply();
    }
    QVariant property(const QString& service, const QString& name)
    {
        // Get wraps the value in a variant, which is taken off here. Structures and lists come out
        // as a QDBusArgument that the caller still has to read with >>.
        const auto reply = call(service, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                {QStringLiteral("org.kde.StatusNotifierItem"), name});
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }
    QString menuPath(const QString& service) { return property(service, "Menu").value<QDBusObjectPath>().path(); }
    // A call of the menu's own interface, at the path the item names.
    QDBusMessage menuCall(const QString& service, const QString& member, const QVariantList& args)
    {
        // Asks for the path before each call, so it follows the item when its menu is set or
        // removed.
        return call(service, QStringLiteral("com.canonical.dbusmenu"), member, args, menuPath(service));
    }
    void listen(const QString& service)
    {
        // Connected by the slot's text, so newStatus must stay a slot that takes one string, and
        // the class needs Q_OBJECT.
        bus_.connect(service, QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.kde.StatusNotifierItem"),
                     QStringLiteral("NewStatus"), this, SLOT(newStatus(QString)));
    }

    QStringList statuses;

public slots:
    void newStatus(const QString& status) { statuses << status; }

private:
    QDBusConnection bus_;
};

// Collects an item's events for as long as it lives. The subscription points to this object, so it
// must not be moved. The bag is declared last and so ends the subscription before the list goes.
struct Recorder {
    explicit Recorder(const StatusItem& item)
    {
        item.events().subscribe([this](const StatusItemEvent& event) { events.push_back(event); }).disposed(bag);
    }
    std::vector<StatusItemEvent> events;
    rx::DisposeBag bag;
};

} // namespace

TEST(StatusItem, WithoutAWatcherOrATrayItIsNotShownAndSaysSoOnce)
{
    // In place before the item is made, so that its first line is caught.
    test::ConsoleCapture console;
    int round = 0;
    // Two ways to have no tray: nobody owns the watcher's name, or a watcher is there but has no
    // host.
    for (const bool withWatcherButNoHost : {false, true}) {
        // Declared before the item, so in each round the item goes before its watcher.
        std::optional<test::FakeStatusNotifierWatcher> watcher;
        if (withWatcherButNoHost)
            watcher.emplace(false);
        StatusItem item;
        // One line is expected in a round, so the total to wait for equals the round's number.
        ++round;
        // Said once the bus has answered.
        ASSERT_TRUE(test::waitUntil([&] { return console.lines().size() == round; }));
        EXPECT_EQ(item.backend(), StatusItem::Backend::None);
        EXPECT_TRUE(item.serviceName().isEmpty());
        EXPECT_FALSE(item.geometry());
        // An item that is not shown must not have registered with the watcher either.
        if (watcher) {
            EXPECT_TRUE(watcher->registrations().isEmpty());
        }
    }
    // Checked again at the end, so that a line repeated later would be noticed.
    EXPECT_EQ(console.lines().size(), 2);
    EXPECT_TRUE(console.contains(QStringLiteral("Status item: no tray host")));
}

// Panels start and stop while the program runs: the item shows itself to the host there now,
// with what it was given while no host showed it, and says when none shows it any more.
TEST(StatusItem, FollowsHostsThatComeAndGo)
{
    test::ConsoleCapture console;
    StatusItem item;
    // Waits for the item's first verdict, so the values below are set while it knows that there is
    // no host.
    ASSERT_TRUE(test::waitUntil([&] { return console.lines().size() == 1; }));
    ASSERT_EQ(item.backend(), StatusItem::Backend::None);
    std::vector<bool> shown;
    rx::DisposeBag bag;
    // The current value arrives with the subscription, which is why the expected list starts with
    // false.
    item.shown().subscribe([&](bool value) { shown.push_back(value); }).disposed(bag);
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(0xff2080d0);
    item.setImage(image);
    item.setToolTip(QStringLiteral("Night"));
    // Set without a host to tell; the first host must later read it as the status Passive.
    item.setVisible(false);
    Menu menu;
    menu.addItem(QStringLiteral("Quit Velora"), {});
    item.setContextMenu(&menu);

    // A watcher whose host registers after it, as when the panel's tray starts late.
    std::optional<test::FakeStatusNotifierWatcher> watcher(std::in_place, false);
    // The fake must own the watcher's name before its host registers, or the item would not see it
    // as the watcher.
    ASSERT_TRUE(watcher->ownsName());
    watcher->registerHost();
    ASSERT_TRUE(test::waitUntil([&] { return item.backend() == StatusItem::Backend::StatusNotifier; }));
    const QString service = item.serviceName();
    // The change of backend and the arrival of the registration at the watcher are separate
    // events, so both are waited for.
    ASSERT_TRUE(test::waitUntil([&] { return watcher->registrations().contains(service); }));
    Host host;
    EXPECT_EQ(host.property(service, "Status").toString(), "Passive");
    StatusNotifierToolTip toolTip;
    // The picture, its 3 by 2 size, the tool tip and the menu were set before the host came and
    // must not be lost.
    host.property(service, "ToolTip").value<QDBusArgument>() >> toolTip;
    EXPECT_EQ(toolTip.text, "Night");
    QList<StatusNotifierPixmap> pixmaps;
    host.property(service, "IconPixmap").value<QDBusArgument>() >> pixmaps;
    ASSERT_EQ(pixmaps.size(), 1);
    EXPECT_EQ(QSize(pixmaps[0].width, pixmaps[0].height), QSize(3, 2));
    EXPECT_EQ(host.menuPath(service), "/MenuBar");

    // Takes the watcher's name off the bus; the item must then drop its backend and its service
    // name.
    watcher.reset();
    ASSERT_TRUE(test::waitUntil([&] { return item.backend() == StatusItem::Backend::None; }));
    EXPECT_TRUE(item.serviceName().isEmpty());

    // Made without the false, this watcher has a host from the start.
    watcher.emplace();
    ASSERT_TRUE(test::waitUntil([&] { return item.backend() == StatusItem::Backend::StatusNotifier; }));
    // The service name is read afresh in each turn, as the item gave up the earlier one.
    EXPECT_TRUE(test::waitUntil([&] { return watcher->registrations().contains(item.serviceName()); }));
    // The value at the subscription and then one for each change: host there, host gone, host
    // back.
    EXPECT_EQ(shown, (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ(console.lines(), (QStringList{QStringLiteral("Status item: no tray host on this desktop, the item is not shown"),
                                            QStringLiteral("Status item: a tray host came, the item is shown"),
                                            QStringLiteral("Status item: no tray host on this desktop, the item is not shown"),
                                            QStringLiteral("Status item: a tray host came, the item is shown")}));
}

// A panel's host that quits while its watcher stays: the item is no longer shown, whether the
// watcher says so or only its property turns false when the host's name goes.
TEST(StatusItem, SeesAHostLeaveWhetherOrNotTheWatcherSaysSo)
{
    // In the first round the watcher signals that its host left. In the second it stays silent,
    // and the item has to notice that the host's bus name is gone.
    for (const bool announced : {true, false}) {
        SCOPED_TRACE(announced ? "announced" : "only the host's name goes");
        test::FakeStatusNotifierWatcher watcher(false);
        ASSERT_TRUE(watcher.ownsName());
        const QString hostConnection = QStringLiteral("panel-host");
        const QString hostName = QStringLiteral("org.kde.StatusNotifierHost-4242-1");
        {
            // Only the handle ends with this scope. Qt keeps the connection, and with it the
            // host's name, until it is closed by its connection name below.
            QDBusConnection host = QDBusConnection::connectToBus(QDBusConnection::SessionBus, hostConnection);
            ASSERT_TRUE(host.registerService(hostName));
        }
        watcher.registerHost();
        StatusItem item;
        ASSERT_TRUE(test::waitUntil([&] { return item.backend() == StatusItem::Backend::StatusNotifier; }));

        // The watcher's answer changes before the host's name goes, so an item that asks when it
        // sees the name vanish is told that no host is left.
        watcher.unregisterHost(announced);
        QDBusConnection::disconnectFromBus(hostConnection);
        EXPECT_TRUE(test::waitUntil([&] { return item.backend() == StatusItem::Backend::None; }));
    }
}

// A watcher that hangs and says every 200 ms that a host came: the item asks it each time, and
// the window's thread goes on turning meanwhile (it used to be held 2 s by each question).
TEST(StatusItem, AWatcherThatNeverAnswersNeverHoldsTheWindowsThread)
{
    test::FakeStatusNotifierWatcher watcher(false, test::FakeStatusNotifierWatcher::Answers::Never);
    ASSERT_TRUE(watcher.ownsName());
    QElapsedTimer clock;
    // Started before the item is made, so that time spent in its constructor counts too.
    clock.start();
    StatusItem item;
    // The event loop's probe: the longest stretch in which it did not turn, from the item's start.
    qint64 last = clock.elapsed();
    // Starts with the time the constructor took, which no timer could have measured.
    qint64 longest = last;
    QTimer probe;
    // While the thread is free the gaps stay near 10 ms; a blocking call shows up as one long gap.
    probe.setInterval(10ms);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    int announced = 0;
    QTimer announce;
    announce.setInterval(200ms);
    QObject::connect(&announce, &QTimer::timeout, [&] {
        // The same host is announced again and again; each time is news that makes the item ask
        // once more.
        watcher.registerHost();
        ++announced;
    });
    probe.start();
    announce.start();
    // Ten announcements take about 2 seconds, and a second call shows that the item did not give
    // up after the first question.
    ASSERT_TRUE(test::waitUntil([&] { return announced >= 10 && watcher.calls() >= 2; }, 30s))
        << "the item asks, and asks again after the news once the first question has timed out";
    // Far above the 10 ms of the probe and well below the 2 seconds that one blocking question
    // would take.
    EXPECT_LT(longest, 500) << "ms the window's thread was held";
    // No answer counts as no host, so the item is not shown.
    EXPECT_EQ(item.backend(), StatusItem::Backend::None);
}

TEST(StatusItem, SpeaksTheBusProtocolToARegisteredHost)
{
    test::FakeStatusNotifierWatcher watcher;
    ASSERT_TRUE(watcher.ownsName());
    StatusItem item;
    ASSERT_TRUE(test::waitUntil([&] { return item.backend() == StatusItem::Backend::StatusNotifier; }));
    const QString service = item.serviceName();
    // The name is made of a fixed start, this process's id and a number, such as
    // org.kde.StatusNotifierItem-1234-1. The number keeps several items of one process apart.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^org\\.kde\\.StatusNotifierItem-%1-\\d+$")
                                       .arg(QCoreApplication::applicationPid()))
                    .match(service)
                    .hasMatch())
        << service.toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return watcher.registrations().contains(service); }));

    QImage image(2, 1, QImage::Format_ARGB32);
    // A half transparent pixel and a solid one show the order of the bytes and that the colour is
    // not multiplied by its alpha.
    image.setPixel(0, 0, 0x80112233);
    image.setPixel(1, 0, 0xff00ff00);
    item.setImage(image);
    item.setToolTip(QStringLiteral("<b>Night</b>"));

    Host host;
    EXPECT_EQ(host.property(service, "Category").toString(), "ApplicationStatus");
    EXPECT_EQ(host.property(service, "Title").toString(), "Velora");
    EXPECT_EQ(host.property(service, "Status").toString(), "Active");
    EXPECT_EQ(host.property(service, "ItemIsMenu").toBool(), false);
    EXPECT_EQ(host.menuPath(service), "/NO_DBUSMENU") << "no right-click menu yet";
    QList<StatusNotifierPixmap> pixmaps;
    host.property(service, "IconPixmap").value<QDBusArgument>() >> pixmaps;
    ASSERT_EQ(pixmaps.size(), 1);
    EXPECT_EQ(pixmaps[0].width, 2);
    EXPECT_EQ(pixmaps[0].height, 1);
    // Four bytes to a pixel in the order alpha, red, green, blue, whatever the byte order of the
    // machine: 80 11 22 33, then ff 00 ff 00.
    EXPECT_EQ(pixmaps[0].data, QByteArray::fromHex("80112233ff00ff00"));
    StatusNotifierToolTip toolTip;
    host.property(service, "ToolTip").value<QDBusArgument>() >> toolTip;
    EXPECT_EQ(toolTip.title, "Velora");
    // Hosts may read the text as markup, so it is sent escaped and the tags show as plain
    // characters.
    EXPECT_EQ(toolTip.text, "&lt;b&gt;Night&lt;/b&gt;");

    // Status follows visibility.
    host.listen(service);
    item.setVisible(false);
    ASSERT_TRUE(test::waitUntil([&] { return !host.statuses.isEmpty(); }));
    // Compares the whole list, so the change must be signalled once and not repeated.
    EXPECT_EQ(host.statuses, QStringList{"Passive"});
    EXPECT_EQ(host.property(service, "Status").toString(), "Passive");
    item.setVisible(true);
    EXPECT_EQ(host.property(service, "Status").toString(), "Active");
}

TEST(StatusItem, ActivationArrivesAtThePointClampedToTheScreens)
{
    test::FakeStatusNotifierWatcher watcher;
    StatusItem item;
    ASSERT_TRUE(test::waitUntil([&] { return item.backend() == StatusItem::Backend::StatusNotifier; }));
    Recorder recorder(item);
    Host host;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    struct Case {
        QPoint sent;
        QPoint expected;
    };
    // One point inside the screen, one too far left and one too far down. bottom() is the last row
    // inside: on a screen 1080 high that starts at 0, the huge y becomes 1079.
    const Case cases[] = {
        {{10, 20}, {10, 20}},
        {{-50, 20}, {screen.left(), 20}},
        {{10, 1 << 30}, {10, screen.bottom()}},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that the check for exactly one event holds.
        recorder.events.clear();
        host.call(item.serviceName(), QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"),
                  {c.sent.x(), c.sent.y()});
        ASSERT_EQ(recorder.events.size(), 1u);
        EXPECT_EQ(recorder.events[0].type, StatusItemEvent::Type::Activate);
        EXPECT_EQ(recorder.events[0].screenPoint, c.expected);
    }
    // The other methods are accepted and do nothing.
    host.call(item.serviceName(), QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("ContextMenu"), {1, 2});
    // Still only the event of the last Activate.
    EXPECT_EQ(recorder.events.size(), 1u);
}

// The menu turned off and on again makes a new item while the old one may still be fading out:
// each is registered and answers for itself, and the new one outlives the old.
TEST(StatusItem, AnItemMadeWhileAnotherLivesIsShownAndAnswersForItself)
{
    test::FakeStatusNotifierWatcher watcher;
    // Held by pointer so that it can be ended before the second item, which was made later.
    auto first = std::make_unique<StatusItem>();
    ASSERT_TRUE(test::waitUntil([&] { return first->backend() == StatusItem::Backend::StatusNotifier; }));
    StatusItem second;
    ASSERT_TRUE(test::waitUntil([&] { return second.backend() == StatusItem::Backend::StatusNotifier; }))
        << "backend " << int(second.backend());
    // Both share this process's id, so it is the number at the end of the name that must differ.
    ASSERT_NE(second.serviceName(), first->serviceName());
    ASSERT_TRUE(test::waitUntil([&] { return watcher.registrations().contains(second.serviceName()); }));
    Recorder firstEvents(*first);
    Recorder secondEvents(second);
    Host host;
    // Gives the type of the reply. A name that nobody answers for would give an error and not a
    // ReplyMessage.
    const auto activate = [&](const QString& service) {
        return host.call(service, QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"), {10, 20}).type();
    };
    EXPECT_EQ(activate(second.serviceName()), QDBusMessage::ReplyMessage);
    EXPECT_EQ(secondEvents.events.size(), 1u);
    // The call went to the second item's name, so the first must not have heard it.
    EXPECT_TRUE(firstEvents.events.empty());
    // Ending the first item must not take the second one's name or object off the bus with it.
    first.reset();
    EXPECT_EQ(activate(second.serviceName()), QDBusMessage::ReplyMessage);
    EXPECT_EQ(secondEvents.events.size(), 2u);
}

TEST(StatusItem, RegistersAgainWithARestartedWatcher)
{
    std::optional<test::FakeStatusNotifierWatcher> watcher(std::in_place);
    StatusItem item;
    ASSERT_TRUE(test::waitUntil([&] { return item.backend() == StatusItem::Backend::StatusNotifier; }));
    // The first registration must be complete, so that it cannot arrive late and be taken for the
    // new one.
    ASSERT_TRUE(test::waitUntil([&] { return watcher->registrations().contains(item.serviceName()); }));
    // The new watcher starts with an empty list, so finding the name there means that the item
    // registered again without being told to.
    watcher.reset();
    watcher.emplace();
    ASSERT_TRUE(watcher->ownsName());
    EXPECT_TRUE(test::waitUntil([&] { return watcher->registrations().contains(item.serviceName()); }));
}

TEST(StatusItem, ItsRightClickMenuIsExportedForHostsThatDrawIt)
{
    test::FakeStatusNotifierWatcher watcher;
    StatusItem item;
    ASSERT_TRUE(test::waitUntil([&] { return item.backend() == StatusItem::Backend::StatusNotifier; }));
    Menu menu;
    int quits = 0;
    int pauses = 0;
    // The order in which entries are added sets their ids in the exported menu: Quit is 1, the
    // separator 2, Pause_now 3 and Hidden 4.
    QObject::connect(menu.addItem(QStringLiteral("Quit Velora"), {}), &MenuItem::triggered, [&] { ++quits; });
    menu.addItem(MenuItem::separator());
    MenuItem* pause = menu.addItem(QStringLiteral("Pause_now"), {});
    pause->setEnabled(false);
    QObject::connect(pause, &MenuItem::triggered, [&] { ++pauses; });
    menu.addItem(QStringLiteral("Hidden"), {})->setHidden(true);
    item.setContextMenu(&menu);

    Host host;
    const QString service = item.serviceName();
    ASSERT_EQ(host.menuPath(service), "/MenuBar");
    // Asks from the root, id 0, to any depth (-1); the empty list of names stands for all
    // properties.
    const QDBusMessage reply = host.menuCall(service, QStringLiteral("GetLayout"), {0, -1, QStringList()});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    DBusMenuLayout layout;
    // The layout is the second value of the reply; the first is the menu's revision.
    reply.arguments().value(1).value<QDBusArgument>() >> layout;
    EXPECT_EQ(layout.id, 0);
    EXPECT_EQ(layout.properties.value(QStringLiteral("children-display")).toString(), "submenu");
    // Only what differs from the protocol's defaults is sent: no "enabled" for Quit, no "visible"
    // for Pause. The underscore is doubled because a single one would mark the next letter as an
    // access key. The hidden entry is still listed, with "visible" false.
    const struct {
        int id;
        QVariantMap properties;
    } entries[] = {
        {1, {{QStringLiteral("label"), QStringLiteral("Quit Velora")}}},
        {2, {{QStringLiteral("type"), QStringLiteral("separator")}}},
        {3, {{QStringLiteral("label"), QStringLiteral("Pause__now")}, {QStringLiteral("enabled"), false}}},
        {4, {{QStringLiteral("label"), QStringLiteral("Hidden")}, {QStringLiteral("visible"), false}}},
    };
    ASSERT_EQ(layout.children.size(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(layout.children[i].id, entries[i].id);
        EXPECT_EQ(layout.children[i].properties, entries[i].properties);
        EXPECT_TRUE(layout.children[i].children.isEmpty());
    }
    QList<DBusMenuItem> group;
    // Asks for one entry that exists and one that does not. The unknown id is left out of the
    // answer and does not make the call fail.
    host.menuCall(service, QStringLiteral("GetGroupProperties"),
                  {QVariant::fromValue(QList<int>{1, 9}), QStringList{QStringLiteral("label")}})
            .arguments()
            .value(0)
            .value<QDBusArgument>()
        >> group;
    ASSERT_EQ(group.size(), 1) << "no entry 9";
    EXPECT_EQ(group[0].id, 1);
    EXPECT_EQ(group[0].properties, (QVariantMap{{QStringLiteral("label"), QStringLiteral("Quit Velora")}}));

    // "enabled" was not in the layout because it is at its default, but a direct question must
    // still be answered with true.
    for (const auto& [name, value] : {std::pair{QStringLiteral("label"), QVariant(QStringLiteral("Quit Velora"))},
                                      std::pair{QStringLiteral("enabled"), QVariant(true)}})
        EXPECT_EQ(host.menuCall(service, QStringLiteral("GetProperty"), {1, name})
                      .arguments()
                      .value(0)
                      .value<QDBusVariant>()
                      .variant(),
                  value)
            << name.toStdString() << ", at its default when not sent";

    // A click on the disabled entry does nothing; one on Quit chooses it once the host has its answer.
    const QVariant noData = QVariant::fromValue(QDBusVariant(QString()));
    // The disabled entry is clicked first. Once the click on Quit has been counted, a wrong one on
    // Pause would have been counted as well.
    for (int id : {3, 1})
        EXPECT_EQ(host.menuCall(service, QStringLiteral("Event"), {id, QStringLiteral("clicked"), noData, 0u}).type(),
                  QDBusMessage::ReplyMessage);
    // The entry is triggered after the reply has gone out, so the count may still be 0 when the
    // call returns.
    ASSERT_TRUE(test::waitUntil([&] { return quits == 1; }));
    EXPECT_EQ(pauses, 0);
    // One event that is not a click on a known entry, and one click on an entry that does not
    // exist.
    const QList<DBusMenuEvent> events = {{1, QStringLiteral("hovered"), QDBusVariant(QString()), 0},
                                         {9, QStringLiteral("clicked"), QDBusVariant(QString()), 0}};
    const QDBusMessage unknown = host.menuCall(service, QStringLiteral("EventGroup"), {QVariant::fromValue(events)});
    ASSERT_EQ(unknown.type(), QDBusMessage::ReplyMessage) << unknown.errorMessage().toStdString();
    // The reply lists the ids that were not found. Entry 1 is not among them, although hovering
    // over it does nothing.
    EXPECT_EQ(qdbus_cast<QList<int>>(unknown.arguments().value(0)), QList<int>{9});
    // Runs a choice that might be waiting in the event loop, so that the check below would see it.
    QCoreApplication::processEvents();
    EXPECT_EQ(quits, 1) << "only a click chooses";

    // Without a menu the item goes back to the path that tells hosts there is none.
    item.setContextMenu(nullptr);
    EXPECT_EQ(host.menuPath(service), "/NO_DBUSMENU");
}

TEST(StatusItem, AHostThatAsksTheItemToOpenItsMenuGetsItAtThePoint)
{
    test::FakeStatusNotifierWatcher watcher;
    StatusItem item;
    ASSERT_TRUE(test::waitUntil([&] { return item.backend() == StatusItem::Backend::StatusNotifier; }));
    Menu menu;
    menu.addItem(QStringLiteral("Quit Velora"), {});
    item.setContextMenu(&menu);
    Host host;
    // This is the way for hosts that do not draw the exported menu: they pass a point and the item
    // opens the menu itself.
    host.call(item.serviceName(), QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("ContextMenu"), {40, 50});
    // The call may return before the menu is up, so its opening is waited for.
    ASSERT_TRUE(test::waitUntil([&] { return menu.isOpen(); }));
    EXPECT_EQ(menu.qMenu()->pos(), QPoint(40, 50));
    // An open popup holds the mouse and the keyboard, so it is closed before the test ends.
    menu.cancelTracking();
}

#include "StatusItemTest.moc"
