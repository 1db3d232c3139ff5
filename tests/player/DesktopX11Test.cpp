#include "Preferences/UserDefaults.h"
#include "desktop/Monitor.h"
#include "desktop/Screen.h"
#include "desktop/X11RootBackend.h"
#include "foundation/DefaultsStore.h"
#include "foundation/NotificationCenter.h"
#include "foundation/SecretStore.h"
#include "kit/Window.h"
#include "player/DesktopImageWindow.h"
#include "player/DesktopPushService.h"
#include "player/FullScreenDetector.h"
#include "player/FullScreenDetectorNotifications.h"
#include "rx/Rx.h"
#include "rx/TestScheduler.h"
#include "support/ChildProcess.h"
#include "support/FakeQueuePlayer.h"
#include "support/TestSupport.h"

#include "support/X11Probe.h"
#include "support/XvfbDisplay.h"

#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QWindow>
#include <QScreen>
#include <QtGui/qguiapplication_platform.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

// Xlib's macros clash with the headers above, so it comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

using namespace velora;
using namespace std::chrono_literals;

namespace {

Display* qtDisplay()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
}

QImage solid(QColor colour, QSize size = {64, 40})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The index of `window` among the root's children, bottom first.
int stackIndex(::Window window)
{
    ::Window root, parent, *children = nullptr;
    unsigned int count = 0;
    XQueryTree(qtDisplay(), DefaultRootWindow(qtDisplay()), &root, &parent, &children, &count);
    int index = -1;
    for (unsigned int i = 0; i < count; ++i)
        if (children[i] == window)
            index = int(i);
    if (children)
        XFree(children);
    return index;
}

} // namespace

TEST(DesktopImageWindow, CoversItsScreenBelowEveryWindowAndLetsClicksThrough)
{
    const auto screen = desktop::Screen::main();
    ASSERT_TRUE(screen);
    DesktopImageWindow nowhere(solid(Qt::red), std::nullopt);
    EXPECT_EQ(nowhere.frame().size(), QSize(0, 0));

    kit::Window other(QRect(100, 100, 200, 150));
    other.show();
    DesktopImageWindow overlay(solid(Qt::red), screen);
    EXPECT_EQ(overlay.frame(), screen->frame());
    overlay.orderFront();
    other.raise();
    ASSERT_TRUE(test::waitUntil([&] { return overlay.windowHandle() && overlay.windowHandle()->isExposed(); }));
    XSync(qtDisplay(), False);

    const ::Window id = overlay.winId();
    XWindowAttributes attributes;
    XGetWindowAttributes(qtDisplay(), id, &attributes);
    EXPECT_TRUE(attributes.override_redirect);
    EXPECT_LT(stackIndex(id), stackIndex(other.winId()));
    int count = -1, ordering = 0;
    XRectangle* rectangles = XShapeGetRectangles(qtDisplay(), id, ShapeInput, &count, &ordering);
    EXPECT_EQ(count, 0);
    if (rectangles)
        XFree(rectangles);
}

TEST(DesktopImageWindow, SwitchesAtOnceOrFadesOnTheAnimationClock)
{
    auto scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope(scheduler);
    DesktopImageWindow overlay(solid(Qt::red), desktop::Screen::main());
    const QSize probe(4, 4);
    const auto centre = [&] { return overlay.grabContents(probe).pixelColor(2, 2); };
    EXPECT_EQ(centre(), QColor(Qt::red));
    overlay.setup(solid(Qt::blue));
    EXPECT_EQ(centre(), QColor(Qt::blue));

    bool done = false;
    // Linear here so the midpoint is known; the service passes its own curve.
    overlay.fade(solid(Qt::green), animation::Seconds(2.0), animation::TimingFunction::linear(), [&] { done = true; });
    scheduler->advanceBy(1s);
    const QColor middle = centre();
    EXPECT_NEAR(middle.green(), 128, 8);
    EXPECT_NEAR(middle.blue(), 127, 8);
    EXPECT_FALSE(done);
    scheduler->advanceBy(1s);
    EXPECT_TRUE(done);
    EXPECT_EQ(centre(), QColor(Qt::green));
}

TEST(FullScreenDetector, PostsOnTransitionsOfTheActiveWindowOnly)
{
    test::X11Probe probe;
    Display* display = qtDisplay();
    const ::Window plain = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    const ::Window other = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    const ::Window full = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    Atom fullScreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    XChangeProperty(display, full, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&fullScreen), 1);
    XSync(display, False);
    const auto activate = [&](::Window window) {
        XChangeProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_ACTIVE_WINDOW", False), XA_WINDOW,
                        32, PropModeReplace, reinterpret_cast<unsigned char*>(const_cast<::Window*>(&window)), 1);
        XSync(display, False);
    };
    activate(plain);

    QStringList posted;
    rx::DisposeBag bag;
    for (const auto name : {FullScreenDetectorNotifications::applicationDidEnterFullScreen,
                            FullScreenDetectorNotifications::applicationDidExitFullScreen})
        NotificationCenter::defaultCenter()
            .notifications(toString(name))
            .subscribe([&](const Notification& n) { posted.append(n.name); })
            .disposed(bag);
    FullScreenDetector detector;
    activate(full);
    ASSERT_TRUE(test::waitUntil([&] { return posted.size() == 1; }));
    EXPECT_TRUE(detector.fullScreenAppIsActive());
    activate(plain);
    ASSERT_TRUE(test::waitUntil([&] { return posted.size() == 2; }));
    // Another ordinary window, another workspace: no transition, nothing posted.
    activate(other);
    probe.setProperty32("_NET_CURRENT_DESKTOP", 1, true);
    activate(full);
    ASSERT_TRUE(test::waitUntil([&] { return posted.size() == 3; }));
    EXPECT_EQ(posted, (QStringList{"com.oxlune.Velora.switchedToFullScreenApp", "com.oxlune.Velora.switchedToRegularSpace",
                                   "com.oxlune.Velora.switchedToFullScreenApp"}));
    XDestroyWindow(display, plain);
    XDestroyWindow(display, other);
    XDestroyWindow(display, full);
}

namespace {

// The screen (or `part` of it) read back frame after frame until `done` holds, the frame after
// included: whether it held, the largest share of black one frame showed, and the frames read.
struct Frames {
    bool done = false;
    double worstBlack = 0;
    int count = 0;
};
Frames readUntil(const test::X11Probe& probe, const QRect& part, const std::function<bool()>& done)
{
    Frames frames;
    const auto read = [&] {
        const QImage screen = probe.root();
        frames.worstBlack = std::max(frames.worstBlack, test::blackShare(part.isNull() ? screen : screen.copy(part)));
        ++frames.count;
    };
    frames.done = test::waitUntil([&] {
        read();
        return done();
    });
    read();
    return frames;
}

// The desktop's monitor named `name` as the program sees it now.
std::optional<desktop::Monitor> shownMonitor(const QString& name)
{
    for (const desktop::Monitor& monitor : desktop::monitors())
        if (monitor.name == name)
            return monitor;
    return std::nullopt;
}

} // namespace

// The real service, X11 root backend and overlay window, the root showing a red picture.
class DesktopPushOnX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto screen = desktop::Screen::main();
        ASSERT_TRUE(screen);
        monitor = desktop::monitorOf(*screen);
        ASSERT_TRUE(backend->setPicture(monitor, test::savePicture(test::columns({{100, Qt::red}}, 100), dirs.root(), "old.png"),
                                        nullptr));
        DesktopPushService::Desktop desktop = DesktopPushService::systemDesktop();
        desktop.backend = backend;
        service = std::make_unique<DesktopPushService>(player, nullptr, settings, desktop);
    }

    // The player publishes a picture of two columns, cyan and magenta, saved as `name`.
    void publishOverARedRoot(const QString& name)
    {
        newFile = test::savePicture(test::columns({{100, Qt::cyan}, {100, Qt::magenta}}, 100), dirs.root(), name);
        player->publish({DesktopEntry{QUrl::fromLocalFile(newFile), monitor.key, true}});
    }

    static DesktopImageWindow* fadingOverlay()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* window = dynamic_cast<DesktopImageWindow*>(widget); window && window->isVisible())
                return window;
        return nullptr;
    }

    test::TemporaryXdgDirs dirs;
    std::shared_ptr<rx::TestScheduler> scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope{scheduler};
    std::shared_ptr<UserDefaults> settings = UserDefaults::create(
        std::make_shared<DefaultsStore>(dirs.root() + "/defaults.json"), std::make_shared<MemorySecretStore>());
    std::shared_ptr<test::FakeQueuePlayer> player = std::make_shared<test::FakeQueuePlayer>();
    std::shared_ptr<desktop::X11RootBackend> backend = std::make_shared<desktop::X11RootBackend>();
    desktop::Monitor monitor;
    QString newFile;
    std::unique_ptr<DesktopPushService> service;
};

// A picture the player publishes ends up on the root, faded in over the one shown before.
TEST_F(DesktopPushOnX11, APublishedPictureReachesTheRoot)
{
    publishOverARedRoot("new picture.png");
    scheduler->advanceBy(0ms);
    DesktopImageWindow* overlay = fadingOverlay();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->grabContents({4, 4}).pixelColor(2, 2), QColor(Qt::red));
    // The service drops the window once its fade ended.
    const QPointer<QWidget> shown(overlay);

    test::X11Probe probe;
    scheduler->advanceBy(200ms);
    EXPECT_EQ(backend->currentPicture(monitor), newFile);
    const unsigned long pixmap = probe.property("_XROOTPMAP_ID");
    const int split = monitor.geometry.center().x();
    EXPECT_EQ(probe.pixmapColour(pixmap, {split - 20, 10}), QColor(Qt::cyan));
    EXPECT_EQ(probe.pixmapColour(pixmap, {split + 20, 10}), QColor(Qt::magenta));
    scheduler->advanceBy(2s);
    EXPECT_TRUE(!shown || !shown->isVisible());
    EXPECT_TRUE(settings->lastWallpaperChangeDate());
}

// The monitor under a fade changes halfway: the fade ends there, a second before its time, so
// what shows is the desktop's own picture, fitted to the monitor as it is now.
TEST_F(DesktopPushOnX11, AChangeOfTheMonitorHalfwayEndsTheFade)
{
    publishOverARedRoot("new.png");
    scheduler->advanceBy(1s);
    DesktopImageWindow* overlay = fadingOverlay();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(backend->currentPicture(monitor), newFile);
    // The service drops the window once its fade ended.
    const QPointer<QWidget> shown(overlay);

    test::X11Probe probe;
    const QRect half(monitor.geometry.topLeft(), QSize(monitor.geometry.width() / 2, monitor.geometry.height()));
    probe.setMonitor("half", half, true);
    ASSERT_TRUE(test::waitUntil([&] {
        scheduler->advanceBy(0ms);
        return !shown || !shown->isVisible();
    })) << "the fade went on over the changed monitor";
}

// The monitor under a fade changes halfway, as a screen set to another resolution or arrangement
// does: the screen, read back frame after frame until the fade has ended and the root has been
// made again for the monitor, shows the old picture or the new one, never black.
TEST_F(DesktopPushOnX11, AChangeDuringAFadeNeverShowsBlack)
{
    test::X11Probe probe;
    // A monitor of its own, changed in place below: the one the server made would be replaced by
    // another of another name. A name not used before: an earlier test's monitors may still be in
    // the toolkit's list, and once this one is there they are gone.
    static int runs = 0;
    const QString name = QStringLiteral("changing-%1").arg(++runs);
    const QRect whole(QPoint(), probe.root().size());
    probe.setMonitor(name, whole, true);
    ASSERT_TRUE(test::waitUntil([&] { return shownMonitor(name) && shownMonitor(name)->geometry == whole; }));
    monitor = *shownMonitor(name);
    ASSERT_TRUE(backend->setPicture(monitor, test::savePicture(test::columns({{100, Qt::red}}, 100), dirs.root(), "old.png"), nullptr));
    publishOverARedRoot("new.png");
    scheduler->advanceBy(1s);
    const QPointer<QWidget> overlay(fadingOverlay());
    ASSERT_TRUE(overlay);
    const unsigned long before = probe.property("_XROOTPMAP_ID");
    probe.setMonitor(name, QRect(whole.topLeft(), QSize(whole.width() / 2, whole.height())), true);
    const Frames frames = readUntil(probe, {}, [&] {
        scheduler->advanceBy(0ms);
        return (!overlay || !overlay->isVisible()) && probe.property("_XROOTPMAP_ID") != before;
    });
    ASSERT_TRUE(frames.done) << "the fade did not end, or the root was not made again";
    EXPECT_EQ(frames.worstBlack, 0.0) << "the screen was that black in one of " << frames.count << " frames";
}

// Of two monitors side by side the right one is unplugged while the left one changes its mode,
// which makes the root again for the left one alone; then the right one is plugged in again. The
// screen, read back after each step until the root has been made again for the monitors, never
// shows black where the right one is: it shows its old picture until its own is painted again.
TEST_F(DesktopPushOnX11, AMonitorPluggedInAgainShowsAPictureAtOnce)
{
    test::X11Probe probe;
    const QRect whole = monitor.geometry;
    const QRect left(whole.topLeft(), QSize(whole.width() / 2, whole.height()));
    const QRect right(left.topRight() + QPoint(1, 0), QSize(whole.width() - left.width(), whole.height()));
    probe.atOnce([&] {
        probe.setMonitor("left", left, true);
        probe.setMonitor("right", right, false);
    });
    ASSERT_TRUE(test::waitUntil([&] { return shownMonitor("left") && shownMonitor("right"); }));
    ASSERT_TRUE(backend->setPicture(*shownMonitor("left"), test::savePicture(test::columns({{10, Qt::cyan}}, 10), dirs.root(), "left.png"), nullptr));
    ASSERT_TRUE(backend->setPicture(*shownMonitor("right"), test::savePicture(test::columns({{10, Qt::magenta}}, 10), dirs.root(), "right.png"), nullptr));
    ASSERT_EQ(test::blackShare(probe.root().copy(right)), 0.0);

    for (const bool plugged : {false, true}) {
        SCOPED_TRACE(plugged ? "plugged in again" : "unplugged");
        const unsigned long before = probe.property("_XROOTPMAP_ID");
        probe.atOnce([&] {
            if (plugged) {
                probe.setMonitor("right", right, false);
            } else {
                probe.deleteMonitor("right");
                probe.setMonitor("left", left.adjusted(0, 0, 0, -left.height() / 4), true);
            }
        });
        const Frames frames = readUntil(probe, right, [&] {
            scheduler->advanceBy(0ms);
            return probe.property("_XROOTPMAP_ID") != before;
        });
        ASSERT_TRUE(frames.done) << "the root was not made again";
        EXPECT_EQ(frames.worstBlack, 0.0) << "the right monitor's part of the screen was that black in one of "
                                          << frames.count << " frames";
    }
    probe.atOnce([&] {
        probe.deleteMonitor("left");
        probe.deleteMonitor("right");
    });
}

namespace {

// A Xephyr of its own at 1280x960 whose resolution `xrandr -s` changes as a real screen's, and on
// it, in a process of its own, the desktop push service as the program runs it: real overlay
// windows, the X11 root backend and the real clock. The root shows a red picture.
class AFadeOnAResizedScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!nested || QStandardPaths::findExecutable(QStringLiteral("xrandr")).isEmpty())
            GTEST_SKIP() << "needs Xephyr and xrandr (scripts/setup installs them)";
        ASSERT_FALSE(nested->name().isEmpty()) << "Xephyr did not start";
        ASSERT_TRUE(test::waitUntil([&] {
            probe = std::make_unique<test::X11Probe>(nested->name().toLatin1());
            return probe->isOpen();
        })) << "Xephyr does not answer";
        environment.insert(QStringLiteral("DISPLAY"), nested->name());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        for (const char* name : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE", "WAYLAND_DISPLAY"})
            environment.remove(QString::fromLatin1(name));
        for (int i = 0; i < 2; ++i)
            pictures[i] = test::savePicture(test::columns({{40, colours[i]}}, 30), dirs.root(), QStringLiteral("%1.png").arg(i));
        service.setProcessEnvironment(environment);
        service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        service.start(QStringLiteral(FADE_PROBE), {pictures[0]});
        ASSERT_TRUE(heard("ready")) << "the service did not start on the nested screen";
    }

    // Whether the service said `line` since it was last heard, waiting for it where `wait`.
    bool heard(const QByteArray& line, bool wait = true)
    {
        const auto read = [&] {
            while (service.canReadLine())
                said.append(service.readLine().trimmed());
            return said.contains(line) || service.state() == QProcess::NotRunning;
        };
        if (wait)
            test::waitUntil(read);
        else
            read();
        const qsizetype at = said.indexOf(line);
        if (at >= 0)
            said.remove(0, at + 1);
        return at >= 0;
    }

    std::unique_ptr<test::XvfbDisplay> nested = test::XvfbDisplay::nested(QStringLiteral("1280x960"));
    std::unique_ptr<test::X11Probe> probe;
    test::TemporaryXdgDirs dirs;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QColor colours[2] = {Qt::red, Qt::blue};
    QString pictures[2];
    test::ChildProcess service;
    QByteArrayList said;
};

} // namespace

// The screen's resolution changes in the middle of a fade, down and back up, twice, as a user's
// `xrandr -s` does: the screen's middle row, read back as often as the server gives it from the
// change until the fade has ended and the root has been made again at the new size, shows the old
// picture, the new one or a blend of them, never black.
TEST_F(AFadeOnAResizedScreen, NeverShowsBlack)
{
    int shown = 0;
    for (const QSize size : {QSize(1024, 768), QSize(1280, 960), QSize(1024, 768), QSize(1280, 960)}) {
        SCOPED_TRACE(QStringLiteral("to %1x%2").arg(size.width()).arg(size.height()).toStdString());
        shown = 1 - shown;
        service.write(pictures[shown].toLocal8Bit() + '\n');
        ASSERT_TRUE(heard("fading")) << "the fade did not start";
        // Halfway: the screen shows a blend, and the root already holds the new picture.
        const QPoint centre(500, 380);
        ASSERT_TRUE(test::waitUntil([&] {
            const QImage row = probe->rootMiddleRow();
            const QColor now = row.isNull() ? QColor() : row.pixelColor(row.width() / 2, 0);
            return now != colours[0] && now != colours[1] &&
                   probe->pixmapColour(probe->property("_XROOTPMAP_ID"), centre) == colours[shown];
        })) << "no frame showed the fade halfway";

        test::ChildProcess xrandr;
        xrandr.setProcessEnvironment(environment);
        xrandr.start(QStringLiteral("xrandr"), {QStringLiteral("-s"), QStringLiteral("%1x%2").arg(size.width()).arg(size.height())});
        bool closed = false;
        Frames frames;
        frames.done = test::waitUntil([&] {
            frames.worstBlack = std::max(frames.worstBlack, test::blackShare(probe->rootMiddleRow()));
            ++frames.count;
            closed = closed || heard("closed", false);
            return closed && xrandr.state() == QProcess::NotRunning && probe->rootMiddleRow().width() == size.width() &&
                   probe->background().size() == size;
        });
        ASSERT_TRUE(frames.done) << "the fade did not end, or the root was not made again at the new size";
        ASSERT_EQ(xrandr.exitCode(), 0) << "xrandr could not set the size";
        EXPECT_EQ(frames.worstBlack, 0.0) << "the screen was that black in one of " << frames.count << " frames";
    }
}
