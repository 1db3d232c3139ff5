/*
 * Opens and closes the menu panel on a real X11 display, as a tray would. Most tests use a
 * TrayFixture, whose fake watcher learns the item's D-Bus service, and then call Activate on that
 * service; one runs trayer and hangs the panel under an embedded icon instead. What the server and
 * the window manager made of the panel is read back over separate Xlib connections. Since windows,
 * focus and fades change asynchronously, steps are polled with waitUntil before the next one
 * relies on them.
 */
#include "Compendo/StartCompendo.h"
#include "Fotrel/Fotrel.h"
#include "Menu/AskToKeepMenuAppViewController.h"
#include "Menu/AskToKeepMenuAppViewModel.h"
#include "Menu/MenuController.h"
#include "Menu/MenuPanel.h"
#include "Menu/MenuStatusItem.h"
#include "Menu/MenuViewController.h"
#include "Menu/RotateIntervalMenu.h"
#include "Rivulo/StartRivulo.h"
#include "kit/Menu.h"
#include "kit/Window.h"
#include "resources/Resources.h"
#include "rx/Rx.h"
#include "support/ChildProcess.h"
#include "support/FakeQueuePlayer.h"
#include "support/FakeRouter.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "support/FakeTrackerService.h"
#include "support/Openbox.h"
#include "support/TestSupport.h"
#include "support/X11Probe.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <QPainter>
#include <QScreen>
#include <gtest/gtest.h>
// Last: Xlib defines macros that clash with the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace velora {

namespace {

// Paints a small landscape for every picture asked for.
class PaintedFotrel final : public Fotrel {
public:
    // The request is ignored and the image is emitted at once, so no picture is fetched from the
    // network.
    rx::Observable<QImage> run(const ImageRequestPtr&) const override
    {
        // A new QImage holds undefined pixels; the gradient that fills the whole rectangle below
        // sets them all.
        QImage image(440, 280, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient sky(0, 0, 0, 280);
        sky.setColorAt(0, QColor(0x7f, 0xb3, 0xe8));
        sky.setColorAt(1, QColor(0xf2, 0xd8, 0xb0));
        painter.fillRect(image.rect(), sky);
        painter.setBrush(QColor(0x3d, 0x5a, 0x4a));
        painter.setPen(Qt::NoPen);
        painter.drawPolygon(QPolygon({QPoint(0, 280), QPoint(140, 120), QPoint(240, 220), QPoint(330, 150), QPoint(440, 280)}));
        painter.setBrush(QColor(0xff, 0xf1, 0xc4));
        painter.drawEllipse(QPoint(340, 70), 28, 28);
        return rx::Observable<QImage>::just(image);
    }
};

// The id names both the slot and its picture. The address only gives the view something to
// request; PaintedFotrel answers without opening it.
Slot slot(const QString& imageId)
{
    return Slot(imageId, WallpaperSegment(Image(imageId, {{Image::Kind::small, QUrl(QStringLiteral("http://127.0.0.1/p.jpg"))}}, {}),
                                          PackageSegment(PreviewSegment(QStringLiteral("c1"), QStringLiteral("C"), std::nullopt,
                                                                        SegmentType::collection))));
}

// Calls from a connection of its own, as a tray host does.
QDBusMessage activate(const QString& service, int x, int y)
{
    // Qt keeps connections by name, so later calls get this same one back.
    QDBusConnection host = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("menu-host"));
    auto message = QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
                                                  QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
    message << x << y;
    // The item answering the call lives on this very thread, so a blocking call would hold up the
    // event loop that has to serve it. The asynchronous call lets waitUntil run that loop.
    QDBusPendingCall pending = host.asyncCall(message);
    EXPECT_TRUE(test::waitUntil([&] { return pending.isFinished(); }));
    return pending.reply();
}

// Gives up to 16 items of a window property as the server holds it. A property that is not set
// gives an empty list, which callers poll for as "not there yet".
std::vector<unsigned long> property(QWidget& window, const char* name)
{
    Display* display = XOpenDisplay(nullptr);
    std::vector<unsigned long> values;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window.winId(), XInternAtom(display, name, False), 0, 16, False, AnyPropertyType,
                           &type, &format, &count, &after, &data) == Success && data) {
        // Xlib returns items of format 32 as an array of long, so on a 64-bit system they lie
        // eight bytes apart. Properties of another format cannot be read this way.
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        // Xlib hands 32-bit items over as longs, sign-extended.
        for (unsigned long i = 0; i < count; ++i)
            values.push_back(longs[i] & 0xFFFFFFFFul);
        XFree(data);
    }
    XCloseDisplay(display);
    return values;
}

// Atoms belong to the server, not to a connection, so the number found here matches those read by
// property() over another connection.
unsigned long atom(const char* name)
{
    Display* display = XOpenDisplay(nullptr);
    const Atom result = XInternAtom(display, name, False);
    XCloseDisplay(display);
    return result;
}

// Saved where VELORA_SCREENSHOTS names a folder.
void screenshot(const QString& name)
{
    const QString folder = qEnvironmentVariable("VELORA_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    // Lets pending paint events through first, so the picture shows the current state.
    QCoreApplication::processEvents();
    QDir().mkpath(folder);
    // Window 0 stands for the whole screen, so menus and other windows are in the picture too.
    QGuiApplication::primaryScreen()->grabWindow(0).save(folder + QLatin1Char('/') + name);
}

// The watcher is declared first: it exists before the status item looks for one to register with,
// and it is destroyed after the controller.
struct TrayFixture {
    test::FakeStatusNotifierWatcher watcher;
    std::shared_ptr<test::FakeQueuePlayer> player = std::make_shared<test::FakeQueuePlayer>();
    std::shared_ptr<MenuViewController> content;
    std::shared_ptr<MenuController> controller;

    TrayFixture()
    {
        // Loads the resources before the icon and the views below are made, once per process.
        static const bool started = (resources::load(), startRivulo(), startCompendo(), true);
        (void)started;
        // The time is read once and the content's clock keeps returning it, so the remaining time
        // does not run down while a test waits.
        const Date now = Date::now();
        content = std::make_shared<MenuViewController>(player, nullptr, std::make_shared<test::FakeTrackerService>(),
                                                       std::make_shared<PaintedFotrel>(), nullptr, nullptr,
                                                       std::make_shared<test::FakeRouter>(), [now] { return now; });
        controller = MenuController::create(content, MenuIcon(QStringLiteral(":/images"), 2, QStringLiteral("Notification"), 32),
                                            makeTrayStatusItem());
        player->changesSubject.onNext(RollChanges{{slot(QStringLiteral("i1")), slot(QStringLiteral("i2")), slot(QStringLiteral("i3"))}, {}});
        // Ends 3540 seconds, or 59 minutes, after the frozen time. The LL matters: 3540 times
        // 1000000 is 3540000000, more than a 32-bit int holds.
        player->statusSubject.onNext(PlayerStatus::playing(Date::fromMicroseconds(now.microseconds() + 3540LL * 1000000)));
    }
    // Empty until the item has registered, so tests wait for a name before they call activate().
    QString service() const { return watcher.registrations().value(0); }
};

} // namespace

// A drop-down panel is no task: under a window manager that keeps to EWMH, it is shown left out of
// task lists and pagers, each time (a manager drops the states of a window it no longer shows),
// and it still takes the keyboard when it opens: Escape closes it.
TEST(MenuTrayOnX11, UnderAWindowManagerThePanelIsInNoTaskListAndTakesTheKeyboard)
{
    if (!test::Openbox::isInstalled())
        GTEST_SKIP() << "needs openbox";
    test::X11Probe probe;
    ASSERT_TRUE(probe.isOpen());
    // A manager of an earlier test on this display leaves its check window's id on the root.
    probe.setProperty32("_NET_SUPPORTING_WM_CHECK", 0, false);
    // With the property zeroed above, a non-zero value means that this openbox has taken over. It
    // is declared before the fixture, so the panel goes before its manager does.
    const test::Openbox manager(QString(), [&] { return probe.property("_NET_SUPPORTING_WM_CHECK") != 0; });
    ASSERT_TRUE(manager.isRunning()) << "openbox never took over";
    TrayFixture f;
    ASSERT_TRUE(test::waitUntil([&] { return !f.service().isEmpty(); }));
    MenuPanel& panel = *f.controller->panel();
    // The first opening is closed by Escape and the second by another activation, and the window
    // states are checked on both.
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "first opening" : "second opening");
        activate(f.service(), 600, 0);
        // WM_STATE 1 is the ICCCM's NormalState, which the manager sets once it has taken the
        // window in. Reading the states earlier could miss what the manager does to them.
        ASSERT_TRUE(test::waitUntil([&] { return panel.isVisible() && probe.wmState(panel.winId()) == 1; }))
            << "openbox did not take the panel in: shown " << panel.isVisible() << ", WM_STATE " << probe.wmState(panel.winId());
        const auto states = property(panel, "_NET_WM_STATE");
        for (const char* state : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
            EXPECT_NE(std::find(states.begin(), states.end(), atom(state)), states.end()) << state;
        if (first) {
            // The key press below goes to whichever window has the focus, so the server and Qt
            // must both name the panel first.
            ASSERT_TRUE(test::waitUntil([&] { return probe.property("_NET_ACTIVE_WINDOW") == panel.winId() && panel.isKeyWindow(); }))
                << "the panel did not get the keyboard";
            probe.pressKey("Escape");
        } else {
            activate(f.service(), 600, 0);
        }
        EXPECT_TRUE(test::waitUntil([&] { return !f.controller->isOpen(); }));
        // isOpen() turns false before the window is gone. Without this wait the next round could
        // mistake the panel still fading out for the newly opened one.
        ASSERT_TRUE(test::waitUntil([&] { return !panel.isVisible(); }));
    }
}

TEST(MenuTrayOnX11, AnActivationOpensThePanelThereOnEveryWorkspaceAndASecondFadesIt)
{
    TrayFixture f;
    ASSERT_TRUE(test::waitUntil([&] { return !f.service().isEmpty(); }));
    EXPECT_EQ(activate(f.service(), 600, 0).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(test::waitUntil([&] { return f.controller->panel()->isVisible(); }));
    // The activation point counts as an anchor one pixel high: it covers row 0, so the panel
    // starts in row 1.
    EXPECT_EQ(f.controller->panel()->frame().topLeft(), QPoint(600, 1));
    ASSERT_TRUE(test::waitUntil([&] { return !property(*f.controller->panel(), "_NET_WM_DESKTOP").empty(); }));
    // EWMH uses 0xFFFFFFFF as the desktop number of a window shown on all desktops.
    EXPECT_EQ(property(*f.controller->panel(), "_NET_WM_DESKTOP"), std::vector<unsigned long>{0xFFFFFFFFul});
    const auto states = property(*f.controller->panel(), "_NET_WM_STATE");
    EXPECT_NE(std::find(states.begin(), states.end(), atom("_NET_WM_STATE_STICKY")), states.end());
    auto* remaining = f.content->view()->findChild<QWidget*>(QStringLiteral("remainingTimeLabel"));
    ASSERT_TRUE(test::waitUntil([&] { return remaining->isVisible(); }));
    screenshot(QStringLiteral("panel.png"));
    // Opens the interval menu through its subject, with no need to hit a button on the screen.
    f.content->intervalMenu().open().onNext({});
    ASSERT_TRUE(test::waitUntil([&] { return f.content->intervalMenu().menu().isOpen(); }));
    screenshot(QStringLiteral("interval-menu.png"));
    f.content->intervalMenu().menu().cancelTracking();
    // Lets focus changes left by the closing menu arrive before the panel is checked; otherwise a
    // late one could go unnoticed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.controller->isOpen()) << "its own menu does not close the panel";

    activate(f.service(), 600, 0);
    // The panel counts as closed as soon as the call returns, while its window stays visible until
    // the fade ends.
    EXPECT_FALSE(f.controller->isOpen());
    EXPECT_TRUE(test::waitUntil([&] { return !f.controller->panel()->isVisible(); }));
}

TEST(MenuTrayOnX11, FocusElsewhereClosesThePanel)
{
    TrayFixture f;
    ASSERT_TRUE(test::waitUntil([&] { return !f.service().isEmpty(); }));
    activate(f.service(), 200, 0);
    // The panel must hold the key state first, since it can only close on losing what it had.
    ASSERT_TRUE(test::waitUntil([&] { return f.controller->panel()->isKeyWindow(); }));
    kit::Window other(QRect(700, 300, 200, 100));
    other.makeKeyAndOrderFront();
    EXPECT_TRUE(test::waitUntil([&] { return !f.controller->isOpen(); }));
    // The fade holds the controller and its tray item, which would register with the next test's watcher.
    EXPECT_TRUE(test::waitUntil([&] { return !f.controller->panel()->isVisible(); }));
}

TEST(MenuTrayOnX11, InAnXEmbedTrayThePanelHangsUnderTheIcon)
{
    // This test does without TrayFixture because the fixture's watcher would offer the item a
    // StatusNotifier host, and here the icon has to go into trayer's XEmbed tray.
    static const bool started = (resources::load(), startRivulo(), startCompendo(), true);
    (void)started;
    test::X11Probe probe;
    auto trayOwned = [&] { return probe.systemTrayOwner() != 0; };
    // One client at a time owns a screen's tray selection, so an owner found here would pass for
    // the trayer started below.
    ASSERT_FALSE(trayOwned()) << "another tray runs on this display";
    test::ChildProcess tray;
    tray.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                         QStringLiteral("right"), QStringLiteral("--height"), QStringLiteral("32")});
    ASSERT_TRUE(tray.waitForStarted());
    ASSERT_TRUE(test::waitUntil(trayOwned));

    auto player = std::make_shared<test::FakeQueuePlayer>();
    auto content = std::make_shared<MenuViewController>(player, nullptr, std::make_shared<test::FakeTrackerService>(), nullptr,
                                                        nullptr, nullptr, std::make_shared<test::FakeRouter>());
    auto statusItem = makeTrayStatusItem();
    // Ownership moves to the controller just below; this plain pointer is good until the
    // controller is reset.
    MenuStatusItem* item = statusItem.get();
    auto controller = MenuController::create(content, MenuIcon(QStringLiteral(":/images"), 2, QStringLiteral("Notification"), 32),
                                             std::move(statusItem));
    // The geometry can be empty or lie above the screen until the tray has placed the icon, and
    // measuring then would give a wrong anchor.
    ASSERT_TRUE(test::waitUntil([&] { return item->geometry().has_value() && item->geometry()->y() >= 0; }));
    const QRect icon = *item->geometry();
    // Toggled without an activation point, so the panel has the icon's own geometry to go by.
    controller->togglePanel();
    ASSERT_TRUE(test::waitUntil([&] { return controller->panel()->isVisible(); }));
    const QRect frame = controller->panel()->frame();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // QRect::bottom() is the last row inside: an icon at row 4 and 24 high has its bottom at 27,
    // and the panel starts at 28.
    EXPECT_EQ(frame.top(), icon.bottom() + 1);
    // On a screen 1280 wide a panel of 260 can start at column 1020 at most, so an icon at 1240
    // gives 1020 and one at 900 gives 900.
    EXPECT_EQ(frame.left(), std::min(icon.left(), screen.right() + 1 - frame.width())) << "kept inside the screen";
    // The controller goes while the tray still runs, so the icon leaves a living tray; then trayer
    // is given up to five seconds to end.
    controller.reset();
    tray.terminate();
    tray.waitForFinished(5000);
}

TEST(MenuTrayOnX11, TheKeepDialog)
{
    static const bool started = (resources::load(), true);
    (void)started;
    auto controller = std::make_shared<AskToKeepMenuAppViewController>(std::make_shared<AskToKeepMenuAppViewModel>());
    kit::Window window(QRect(430, 220, 420, 300));
    window.setContentViewController(controller);
    window.makeKeyAndOrderFront();
    ASSERT_TRUE(test::waitUntil([&] { return window.isVisible(); }));
    // An earlier panel may still be fading out; the dialog is a window of its own over this one.
    test::waitUntil([&] {
        // The result of this wait is not checked: a window that lingers costs time but does not
        // fail the test.
        const auto windows = QApplication::topLevelWidgets();
        return std::none_of(windows.begin(), windows.end(), [&](QWidget* w) {
            // Windows that belong to the dialog's own window are left out, or the wait would run
            // to its limit whenever one is shown.
            return w != &window && w->isVisible() && !(w->parentWidget() && w->parentWidget()->window() == &window);
        });
    });
    auto* accept = controller->view()->findChild<QWidget*>(QStringLiteral("acceptButton"));
    ASSERT_NE(accept, nullptr);
    // Focus arrives some time after the window is shown, so it is waited for rather than read
    // once.
    EXPECT_TRUE(test::waitUntil([&] { return accept->hasFocus(); })) << "keys reach the dialog at its default answer";
    screenshot(QStringLiteral("keep-dialog.png"));
}

} // namespace velora
