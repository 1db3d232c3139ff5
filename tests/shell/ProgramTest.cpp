#include "Shell/SingleInstance.h"

#include "Preferences/PreferenceKeys.h"
#include "foundation/DefaultsStore.h"
#include "foundation/Paths.h"
#include "support/ChildProcess.h"
#include "desktop/Monitor.h"
#include "desktop/ScreenId.h"
#include "desktop/X11RootBackend.h"
#include "support/Openbox.h"
#include "support/PictureHeaders.h"
#include "support/PipedFile.h"
#include "support/RunningProcess.h"
#include "support/StopProcess.h"
#include "support/TestSupport.h"
#include "support/TrayerArguments.h"
#include "support/X11Probe.h"
#include "support/XvfbDisplay.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <csignal>
#include <unistd.h>

namespace velora {
namespace {

// The program itself on this session bus, with its own folders and no display.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("VELORA_CATALOGUE_URL"), QStringLiteral("http://127.0.0.1:9/"));
        // A first launch shows the tutorial page in a web view, whose engine refuses its sandbox
        // when the tests run as root.
        environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
    }

    void start(QProcess& process, const QStringList& arguments = {})
    {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(VELORA_PROGRAM), arguments);
    }

    // The program's main window once the window manager shows it (a start may take a while on a
    // loaded machine); 0 when it never does.
    unsigned long shownMainWindow()
    {
        unsigned long window = 0;
        test::waitUntil(
            [&] {
                window = probe->managedWindow(QStringLiteral("Velora"));
                return window && probe->wmState(window) == 1;
            },
            std::chrono::seconds(60));
        return window && probe->wmState(window) == 1 ? window : 0;
    }

    // Its end as the kernel reports it, which on a loaded machine may come well after the program
    // has ended its own work: a thread may wait there for the kernel's own workers as it goes.
    bool ended(QProcess& process)
    {
        return test::waitUntil([&] { return process.state() == QProcess::NotRunning; }, std::chrono::seconds(60));
    }

    // The program goes to `display`, over X11; false without Xvfb.
    bool useDisplay(const test::XvfbDisplay& display)
    {
        if (display.name().isEmpty())
            return false;
        environment.insert(QStringLiteral("DISPLAY"), display.name());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return true;
    }

    // A screen of `size` (1366x768 by default) under openbox, the program sent to it; false
    // without Xvfb or openbox. `bare` runs on the screen before openbox starts, which is up once
    // `managing` holds (by default, once it announces itself).
    bool useOpenboxScreen(const std::function<void()>& bare = {}, std::function<bool()> managing = {},
                          const QString& size = QStringLiteral("1366x768x24"))
    {
        screen = std::make_unique<test::XvfbDisplay>(QStringList{size});
        if (!useDisplay(*screen) || !test::Openbox::isInstalled())
            return false;
        probe = std::make_unique<test::X11Probe>(screen->name().toLatin1());
        EXPECT_TRUE(probe->isOpen());
        if (!probe->isOpen())
            return false;
        if (bare)
            bare();
        if (!managing)
            managing = [this] { return probe->property("_NET_SUPPORTING_WM_CHECK") != 0; };
        manager = std::make_unique<test::Openbox>(screen->name(), managing);
        EXPECT_TRUE(manager->isRunning()) << "openbox never took over";
        return manager->isRunning();
    }

    // A nested screen of `size` ("1280x960") whose resolution `xrandr -s` changes, as a real
    // screen's, the program sent to it, under openbox where `managed`; false where Xephyr, xrandr
    // or openbox is missing.
    bool useNestedScreen(const QString& size, bool managed)
    {
        screen = test::XvfbDisplay::nested(size);
        if (!screen || QStandardPaths::findExecutable(QStringLiteral("xrandr")).isEmpty() ||
            (managed && !test::Openbox::isInstalled()))
            return false;
        EXPECT_TRUE(useDisplay(*screen)) << "Xephyr did not start";
        const bool answers = !screen->name().isEmpty() && test::waitUntil([&] {
            probe = std::make_unique<test::X11Probe>(screen->name().toLatin1());
            return probe->isOpen();
        });
        EXPECT_TRUE(answers) << "Xephyr does not answer";
        if (!answers || !managed)
            return answers;
        manager = std::make_unique<test::Openbox>(screen->name(), [this] { return probe->property("_NET_SUPPORTING_WM_CHECK") != 0; });
        EXPECT_TRUE(manager->isRunning()) << "openbox never took over";
        return manager->isRunning();
    }

    // Sets the screen's resolution as `xrandr -s` does; false where it could not.
    bool setResolution(QSize size)
    {
        test::ChildProcess xrandr;
        xrandr.setProcessEnvironment(environment);
        xrandr.start(QStringLiteral("xrandr"), {QStringLiteral("-s"), QStringLiteral("%1x%2").arg(size.width()).arg(size.height())});
        return xrandr.waitForFinished() && xrandr.exitCode() == 0;
    }

    test::TemporaryXdgDirs xdg;
    QTemporaryDir runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    std::unique_ptr<test::XvfbDisplay> screen;
    std::unique_ptr<test::X11Probe> probe;
    std::unique_ptr<test::Openbox> manager;
};

TEST_F(ProgramTest, ASecondStartEndsAtOnceAndATerminateSignalEndsTheFirstThroughTheTerminatePath)
{
    test::ChildProcess first;
    start(first, {QStringLiteral("--login-item")});
    ASSERT_TRUE(test::waitUntil(
        [] { return QDBusConnection::sessionBus().interface()->isServiceRegistered(SingleInstance::busName).value(); },
        std::chrono::seconds(20)));

    test::ChildProcess second;
    start(second);
    ASSERT_TRUE(ended(second));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    // A process id of 0 would signal the whole group, the test runner with it.
    ASSERT_EQ(first.state(), QProcess::Running);
    ASSERT_GT(first.processId(), 0);
    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(ended(first));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(SingleInstance::busName).value());
}

// The web engine's page processes under `program`.
qsizetype pageProcesses(qint64 program)
{
    const QList<test::RunningProcess> below = test::RunningProcess::below(program);
    return std::count_if(below.begin(), below.end(),
                         [](const test::RunningProcess& process) { return process.commandLine.contains("--type=renderer"); });
}

TEST_F(ProgramTest, ATerminateSignalWhileTheFirstLaunchPageShowsEndsCleanly)
{
    test::ChildProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VELORA_PROGRAM), {});
    ASSERT_TRUE(test::waitUntil([&] { return pageProcesses(program.processId()) > 0; }, std::chrono::seconds(30)))
        << "the tutorial page never came up";
    ASSERT_GT(program.processId(), 0);
    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(ended(program));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const QByteArray said = program.readAllStandardError();
    EXPECT_FALSE(said.contains("still not deleted")) << said.toStdString();
}

TEST_F(ProgramTest, WithoutABusOrAPrivateRuntimeFolderItSaysSoAndEndsWithAnError)
{
    QTemporaryDir temporary;
    const QString planted = temporary.filePath(QStringLiteral("velora-runtime-") + QString::number(::geteuid()));
    ASSERT_TRUE(QDir().mkpath(planted));
    ASSERT_TRUE(QFile::setPermissions(planted, QFile::Permissions(0x7777)));
    environment.insert(QStringLiteral("TMPDIR"), temporary.path());
    // Another user's folder, as root can make one.
    QString theirs = QStringLiteral("/");
    if (::geteuid() == 0) {
        theirs = runtime.filePath(QStringLiteral("theirs"));
        ASSERT_TRUE(QDir().mkpath(theirs));
        ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
    }
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), theirs);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + runtime.filePath("none"));
    test::ChildProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VELORA_PROGRAM), {});
    ASSERT_TRUE(ended(process));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    const QByteArray said = process.readAllStandardError();
    EXPECT_TRUE(said.contains("Cannot tell whether Velora already runs: there is no session bus, and neither XDG_RUNTIME_DIR (" +
                              QFile::encodeName(theirs) + ") nor " + QFile::encodeName(planted) +
                              " is a folder of this user's that nobody else may enter\n"))
        << said.toStdString();
}

// On a screen of 1366 by 768 under a window manager, with a panel 25 high along the bottom, the
// main window is fitted to the free area before its first map: it never shows running off the
// screen, and it is as tall as the free area lets it be.
TEST_F(ProgramTest, TheMainWindowFirstMapsInsideTheFreeAreaOfTheScreen)
{
    const QRect area(0, 0, 1366, 743);
    // The panel is up before the window manager, which takes in the windows it finds at its start.
    if (!useOpenboxScreen([this] { probe->addBottomPanel(25); }, [&] { return probe->workArea() == area; }))
        GTEST_SKIP() << "needs Xvfb and openbox";
    DefaultsStore(paths::configDir() + QStringLiteral("/defaults.json")).setObject(preference_keys::isFirstLaunch, false);

    probe->followPlacements();
    test::ChildProcess program;
    start(program);
    const std::optional<QRect> mapped = probe->firstMapped(QStringLiteral("Velora"), std::chrono::seconds(60));
    test::stopProcess(program);
    ASSERT_TRUE(mapped.has_value()) << "the main window never mapped";
    EXPECT_TRUE(area.contains(*mapped)) << "first mapped at " << mapped->width() << "x" << mapped->height() << "+"
                                        << mapped->x() << "+" << mapped->y() << ", frame included";
    EXPECT_EQ(mapped->height(), 743);
}

// Whether the screen shows a pixel of `colour`.
bool shows(const QImage& screen, QColor colour)
{
    const QRgb wanted = colour.rgb();
    for (int y = 0; y < screen.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
        for (int x = 0; x < screen.width(); ++x)
            if ((line[x] | 0xff000000) == wanted)
                return true;
    }
    return false;
}

// Until the welcome page's Start has been pressed, every start is a first launch and brings that
// page, a web page, into the main window (a home where the window was closed and the program kept
// running in the tray while the page showed stays so). Qt makes a shown window's native window
// again when the first web view's drawing surface comes in, so the page would come with a flash:
// the window mapped, gone, and mapped anew. It is mapped once.
TEST_F(ProgramTest, AFirstLaunchShowsTheWelcomePageInTheMainWindowAsFirstMapped)
{
    if (!useOpenboxScreen())
        GTEST_SKIP() << "needs Xvfb and openbox";
    probe->followPlacements();
    test::ChildProcess program;
    start(program);
    ASSERT_TRUE(probe->firstMapped(QStringLiteral("Velora"), std::chrono::seconds(60))) << "the main window never mapped";
    // The page's Start button, blue #0076FF, drawn in the window.
    const bool pageShown =
        test::waitUntil([&] { return shows(probe->root(), QColor(0x00, 0x76, 0xff)); }, std::chrono::seconds(60));
    const int maps = probe->mapCount(QStringLiteral("Velora"));
    test::stopProcess(program);
    ASSERT_TRUE(pageShown) << "the welcome page never showed";
    EXPECT_EQ(maps, 1) << "the main window was made again as the page came in";
}

// Past its first launch a start brings no page: the first comes when the user picks Tutorial (or
// Profile) in the Velora menu. Qt makes a shown window's native window again when a view that draws
// through the GPU first joins it, and the window would vanish and map anew under the user's eyes.
// The page comes into the same window.
TEST_F(ProgramTest, TheFirstPageOfARunComesIntoTheSameMainWindow)
{
    if (!useOpenboxScreen())
        GTEST_SKIP() << "needs Xvfb and openbox";
    DefaultsStore(paths::configDir() + QStringLiteral("/defaults.json")).setObject(preference_keys::isFirstLaunch, false);
    probe->followPlacements();
    test::ChildProcess program;
    start(program);
    const unsigned long window = shownMainWindow();
    ASSERT_NE(window, 0UL) << "the main window never showed";

    // The menu's title at the window's top left; its second item is Tutorial.
    const QList<unsigned long> before = probe->children();
    probe->click(window, QPoint(20, 10));
    const bool menuOpen = test::waitUntil(
        [&] {
            const QList<unsigned long> now = probe->children();
            return std::any_of(now.begin(), now.end(),
                               [&](unsigned long child) { return !before.contains(child) && probe->isViewable(child); });
        },
        std::chrono::seconds(20));
    ASSERT_TRUE(menuOpen) << "the Velora menu never opened";
    probe->pressKey("Down");
    probe->pressKey("Down");
    probe->pressKey("Return");
    const bool pageShown =
        test::waitUntil([&] { return shows(probe->root(), QColor(0x00, 0x76, 0xff)); }, std::chrono::seconds(60));
    const unsigned long after = probe->managedWindow(QStringLiteral("Velora"));
    test::stopProcess(program);
    ASSERT_TRUE(pageShown) << "the tutorial page never showed";
    EXPECT_EQ(after, window) << "the main window was made again as the page came in";
}

// Under a window manager, with the main window minimised or left behind another program's window,
// and the user working in that program: a second start brings the main window back at once, no
// longer iconic, and the window manager makes it the active window, asked with the launch's time
// so that its rule against windows taking the focus lets it through.
TEST_F(ProgramTest, ASecondStartBringsTheMainWindowBackAndActiveFromBehindOrMinimised)
{
    if (!useOpenboxScreen())
        GTEST_SKIP() << "needs Xvfb and openbox";
    DefaultsStore(paths::configDir() + QStringLiteral("/defaults.json")).setObject(preference_keys::isFirstLaunch, false);

    // Ended by their destructors, the program first, wherever the test stops.
    test::ChildProcess first;
    start(first);
    const unsigned long window = shownMainWindow();
    ASSERT_NE(window, 0UL) << "the main window never showed";
    ASSERT_TRUE(test::waitUntil([&] { return probe->property("_NET_ACTIVE_WINDOW") == window; }))
        << "the main window was not active at its start";
    const unsigned long other = probe->openWindow(QStringLiteral("Another program"));
    ASSERT_NE(other, 0UL) << "openbox did not take in the other program's window";

    for (const bool minimised : {true, false}) {
        SCOPED_TRACE(minimised ? "minimised" : "behind another program's window");
        if (minimised) {
            probe->iconify(window);
            ASSERT_TRUE(test::waitUntil([&] { return probe->wmState(window) == 3; }))
                << "openbox did not minimise the window";
        }
        // The user works in the other program, then starts Velora again a second later.
        probe->activate(other);
        probe->click(other);
        ASSERT_TRUE(test::waitUntil([&] { return probe->property("_NET_ACTIVE_WINDOW") == other; }))
            << "the other program never became active";
        QThread::msleep(1000);
        probe->followPlacements();
        const unsigned long launched = probe->serverTime();
        test::ChildProcess second;
        environment.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QStringLiteral("launcher-1_TIME%1").arg(launched));
        start(second);
        ASSERT_TRUE(ended(second));
        EXPECT_TRUE(probe->activationRequested(window, launched, std::chrono::seconds(5)))
            << "no request to activate the window with the launch's time, " << launched;
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_TRUE(test::waitUntil([&] { return probe->wmState(window) == 1; }))
            << "the window stays minimised, WM_STATE " << probe->wmState(window);
        EXPECT_TRUE(test::waitUntil([&] { return probe->property("_NET_ACTIVE_WINDOW") == window; }))
            << "the active window is " << probe->property("_NET_ACTIVE_WINDOW") << ", not " << window;
    }
    test::stopProcess(first);
}

// The main window is left where the user put it, then the monitor under it is unplugged, or
// the screen is swapped for a smaller one, while the window is hidden to the tray or minimised: a
// second start brings it back inside a monitor that is left, title bar and all. A window whose
// place is still on a monitor comes back where it was left.
TEST_F(ProgramTest, ASecondStartBringsTheMainWindowBackOnAMonitorThatIsLeft)
{
    // One X screen shown by two monitors of 1440x900 side by side, as RandR tells them.
    if (!useOpenboxScreen({}, {}, QStringLiteral("2880x900x24")))
        GTEST_SKIP() << "needs Xvfb and openbox";
    struct Monitor {
        QString name;
        QRect geometry;
        bool operator==(const Monitor&) const = default;
    };
    const Monitor left{QStringLiteral("left"), {0, 0, 1440, 900}};
    const Monitor smaller{QStringLiteral("smaller"), {0, 0, 1366, 768}};
    const QRect right(1440, 0, 1440, 900);
    // The primary monitor is set only when it changes: one made anew moves the windows Qt had on it.
    Monitor primary;
    const auto setPrimary = [&](const Monitor& monitor) {
        if (primary == monitor)
            return;
        probe->deleteMonitor(primary.name);
        probe->setMonitor(monitor.name, monitor.geometry, true);
        primary = monitor;
    };
    // Each change of the display reaches the program as one, as a real one does.
    const auto plugBoth = [&] {
        probe->atOnce([&] {
            setPrimary(left);
            probe->setMonitor(QStringLiteral("right"), right, false);
        });
    };
    plugBoth();
    test::ChildProcess tray;
    tray.setProcessEnvironment(environment);
    tray.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
                                          QStringLiteral("right"), QStringLiteral("--height"), QStringLiteral("24")});
    ASSERT_TRUE(tray.waitForStarted() && test::waitUntil([&] { return probe->systemTrayOwner() != 0; }))
        << "trayer did not start";
    DefaultsStore defaults(paths::configDir() + QStringLiteral("/defaults.json"));
    defaults.setObject(preference_keys::isFirstLaunch, false);
    // The answer to the keep-running question: the close hides the window to the tray.
    defaults.setObject(preference_keys::closeMenuApp, false);

    test::ChildProcess first;
    start(first);
    const unsigned long window = shownMainWindow();
    ASSERT_NE(window, 0UL) << "the main window never showed";
    ASSERT_TRUE(test::waitUntil([&] { return probe->embeddedIcon() != 0; })) << "the tray item never showed";

    struct Case {
        const char* name;
        bool minimise;
        QPoint placed; // the frame's top-left, where the user leaves the window
        Monitor kept;  // the only monitor afterwards
    };
    const Case cases[] = {
        {"hidden to the tray, its monitor unplugged", false, {1600, 60}, left},
        {"minimised, its monitor unplugged", true, {1600, 60}, left},
        {"hidden to the tray at the right of a screen swapped for a smaller one", false, {230, 60}, smaller},
        {"hidden to the tray on the monitor that stays", false, {100, 40}, left},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plugBoth();
        const QRect before = probe->frame(window);
        probe->move(window, c.placed);
        ASSERT_TRUE(test::waitUntil([&] { return probe->frame(window).topLeft() == c.placed; }))
            << "openbox did not move the window from " << before.x() << "," << before.y() << "; it is at "
            << probe->frame(window).x() << "," << probe->frame(window).y();
        const QRect leftAt = probe->frame(window);
        if (c.minimise) {
            probe->iconify(window);
            ASSERT_TRUE(test::waitUntil([&] { return probe->wmState(window) == 3; })) << "openbox did not minimise it";
        } else {
            probe->close(window);
            ASSERT_TRUE(test::waitUntil([&] { return !probe->isViewable(window); })) << "the close did not hide it";
        }
        // On a slow machine the program has not read the change yet when the user starts it again:
        // held still meanwhile, it finds the change and the start waiting together.
        ::kill(pid_t(first.processId()), SIGSTOP);
        probe->atOnce([&] {
            probe->deleteMonitor(QStringLiteral("right"));
            setPrimary(c.kept);
        });
        test::ChildProcess second;
        start(second);
        const bool secondEnded = ended(second);
        ::kill(pid_t(first.processId()), SIGCONT);
        ASSERT_TRUE(secondEnded);
        ASSERT_TRUE(test::waitUntil([&] { return probe->wmState(window) == 1 && probe->isViewable(window); }))
            << "the window did not come back";
        const QRect area = c.kept.geometry;
        if (area.contains(leftAt)) {
            EXPECT_TRUE(test::waitUntil([&] { return probe->frame(window) == leftAt; }, std::chrono::seconds(3)))
                << "moved from where it was left";
        } else {
            test::waitUntil([&] { return area.contains(probe->frame(window)); }, std::chrono::seconds(3));
        }
        const QRect frame = probe->frame(window);
        EXPECT_TRUE(area.contains(frame)) << "the frame is at " << frame.width() << "x" << frame.height() << "+"
                                          << frame.x() << "+" << frame.y() << ", the monitor left is " << area.width()
                                          << "x" << area.height();
    }
    test::stopProcess(first);
    test::stopProcess(tray);
}

// The main window as the user left it, maximised or at a size a smaller screen cannot hold, when
// `xrandr -s` takes the screen down and back up again: meanwhile it fits the smaller screen, and
// once the screen has grown back it is as it was left, maximised included.
TEST_F(ProgramTest, TheMainWindowComesBackAsItWasLeftWhenTheScreenGrowsBack)
{
    const QSize full(1024, 768);
    if (!useNestedScreen(QStringLiteral("%1x%2").arg(full.width()).arg(full.height()), true))
        GTEST_SKIP() << "needs Xephyr, openbox and xrandr (scripts/setup installs them)";
    DefaultsStore(paths::configDir() + QStringLiteral("/defaults.json")).setObject(preference_keys::isFirstLaunch, false);
    test::ChildProcess program;
    start(program);
    const unsigned long window = shownMainWindow();
    ASSERT_NE(window, 0UL) << "the main window never showed";

    const auto where = [&] {
        const QRect at = probe->frame(window);
        return QStringLiteral("%1x%2+%3+%4%5")
            .arg(at.width())
            .arg(at.height())
            .arg(at.x())
            .arg(at.y())
            .arg(probe->isMaximised(window) ? QStringLiteral(", maximised") : QString())
            .toStdString();
    };
    struct Case {
        const char* name;
        bool maximised;
        QSize content; // the size the user leaves an unmaximised window at
        QSize smaller;
    };
    const Case cases[] = {
        {"maximised, through 800x600", true, {}, {800, 600}},
        {"maximised, through 640x480", true, {}, {640, 480}},
        {"at 1022x730, through 800x600", false, {1022, 730}, {800, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Openbox sets a window's size and its frame's extents one after the other: where the
        // user left it is read once two reads in a row agree.
        QRect leftAt;
        const auto steady = [&](const std::function<bool()>& done) {
            return test::waitUntil([&] {
                const QRect now = probe->frame(window);
                return std::exchange(leftAt, now) == now && done();
            });
        };
        if (c.maximised) {
            probe->setMaximised(window, true);
            ASSERT_TRUE(steady([&] { return probe->isMaximised(window) && leftAt == QRect(QPoint(), full); }))
                << "openbox did not maximise the window: " << where();
        } else {
            probe->setMaximised(window, false);
            ASSERT_TRUE(test::waitUntil([&] { return !probe->isMaximised(window); })) << where();
            probe->resize(window, c.content);
            // The frame was as wide before, maximised: the window itself says when the size is taken.
            // Openbox changes the frame's extents after the size, so the frame still filling the
            // screen is the maximised one, not yet where the user left the window.
            ASSERT_TRUE(steady([&] { return probe->size(window) == c.content && leftAt != QRect(QPoint(), full); }))
                << "the window was not resized: " << where();
        }

        ASSERT_TRUE(setResolution(c.smaller)) << "xrandr could not set the size";
        EXPECT_TRUE(test::waitUntil([&] { return QRect(QPoint(), c.smaller).contains(probe->frame(window)); }))
            << "the window does not fit the smaller screen: " << where();
        ASSERT_TRUE(setResolution(full)) << "xrandr could not set the size";
        EXPECT_TRUE(test::waitUntil([&] { return probe->frame(window) == leftAt && probe->isMaximised(window) == c.maximised; }))
            << "left at " << leftAt.width() << "x" << leftAt.height() << "+" << leftAt.x() << "+" << leftAt.y()
            << (c.maximised ? ", maximised" : "") << "; back at " << where();
    }
    test::stopProcess(program);
}

// The program is told to quit just after the screen's monitors changed, while the root is being
// made again for them, and the display goes away before that is done (a session that ends with
// the X server): the quit ends on the main thread with status 0, as any other does.
TEST_F(ProgramTest, AQuitWhileTheDisplayGoesEndsWithStatusZero)
{
    const QSize size(1280, 960);
    screen = std::make_unique<test::XvfbDisplay>(QStringList{QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height())});
    if (!useDisplay(*screen))
        GTEST_SKIP() << "needs Xvfb (scripts/setup installs it)";
    probe = std::make_unique<test::X11Probe>(screen->name().toLatin1());
    ASSERT_TRUE(probe->isOpen());
    // A monitor of its own over the whole screen, which the test can change: keyed, as it names
    // no output, by its name.
    const QString name = QStringLiteral("whole");
    probe->setMonitor(name, QRect(QPoint(), size), true);
    DefaultsStore(paths::configDir() + QStringLiteral("/defaults.json")).setObject(preference_keys::isFirstLaunch, false);
    // The desktop shows a picture the program recorded, whose file then reads only as the test lets it.
    const QString file = QDir(xdg.root()).filePath(QStringLiteral("picture.png"));
    const QByteArray png = test::encodedPicture(test::columns({{200, Qt::red}, {200, Qt::blue}}, 300), "PNG");
    {
        const test::SavedVariable display("DISPLAY", screen->name());
        const desktop::Monitor whole{desktop::displayNumber(desktop::fnv1a32(name.toUtf8())), name, QRect(QPoint(), size)};
        QFile saved(file);
        ASSERT_TRUE(saved.open(QIODevice::WriteOnly) && saved.write(png) == png.size());
        saved.close();
        ASSERT_TRUE(desktop::X11RootBackend().setPicture(whole, file, nullptr));
    }
    test::PipedFile piped(file, png);
    ASSERT_TRUE(piped.isMade());

    environment.insert(QStringLiteral("VELORA_MILESTONES"), QStringLiteral("1"));
    test::ChildProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(VELORA_PROGRAM), QStringList{});
    ASSERT_TRUE(program.waitForStarted());
    // Started once its main window shows; no window manager takes it in.
    const auto shown = [&] {
        const QList<unsigned long> windows = probe->children();
        return std::any_of(windows.begin(), windows.end(), [&](unsigned long window) {
            return probe->isViewable(window) && probe->title(window) == QStringLiteral("Velora");
        });
    };
    ASSERT_TRUE(test::waitUntil(shown, std::chrono::seconds(60))) << "the program did not start";
    // The monitor narrowed to the left half.
    probe->setMonitor(name, QRect(QPoint(), QSize(size.width() / 2, size.height())), true);
    ASSERT_TRUE(test::waitUntil([&] { return piped.isOpened(); }, std::chrono::seconds(60)))
        << "the root was not being made again for the changed monitor";
    // The display goes once the quit is under way: the program says it waits for the root still
    // being made, and its main thread is in that wait, a futex wait (system call 202), where it
    // no longer reads the display. The program's count of sockets tells nothing: connections of
    // its own come and go meanwhile (the catalogue's, the checks of its port).
    const QString call = QStringLiteral("/proc/%1/syscall").arg(program.processId());
    QByteArray output;
    ::kill(pid_t(program.processId()), SIGTERM);
    const auto waitsForTheRoot = [&] {
        output += program.readAll();
        QFile now(call);
        return output.contains("milestone root-wait ") && now.open(QIODevice::ReadOnly) && now.readAll().startsWith("202 ");
    };
    ASSERT_TRUE(test::waitUntil(waitsForTheRoot, std::chrono::seconds(20))) << "the quit did not begin: " << output.toStdString();
    probe.reset();
    screen.reset();
    piped.release();
    ASSERT_TRUE(ended(program));
    const QString said = QString::fromLocal8Bit(output + program.readAll());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("another thread"))) << said.toStdString();
}

// The session ends: the program is told to end as its display and its session bus go, or the
// display goes by itself. The program ends as asked, with status 0, and what it stored as it
// started (the tray item switched on again) is there for the next start.
TEST_F(ProgramTest, TheSessionsEndEndsTheProgramWithStatusZeroAndLosesNothing)
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        GTEST_SKIP() << "needs dbus-daemon (scripts/setup installs it)";
    struct Case {
        const char* name;
        bool signal;
    };
    for (const Case c : {Case{"a terminate signal as the display and the bus go", true}, Case{"the display goes", false}}) {
        SCOPED_TRACE(c.name);
        screen = std::make_unique<test::XvfbDisplay>(QStringList{QStringLiteral("1024x768x24")});
        if (!useDisplay(*screen))
            GTEST_SKIP() << "needs Xvfb (scripts/setup installs it)";
        probe = std::make_unique<test::X11Probe>(screen->name().toLatin1());
        ASSERT_TRUE(probe->isOpen());
        // A session bus of the test's own, to end with the display.
        test::ChildProcess bus;
        bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(test::waitUntil([&] { return bus.canReadLine() || bus.state() == QProcess::NotRunning; }))
            << "dbus-daemon did not start";
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(bus.readLine()).trimmed());
        const QString settings = paths::configDir() + QStringLiteral("/defaults.json");
        DefaultsStore(settings).setObject(preference_keys::isFirstLaunch, false);
        DefaultsStore(settings).setObject(preference_keys::menuEnabled, false);

        test::ChildProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(VELORA_PROGRAM), QStringList{});
        ASSERT_TRUE(program.waitForStarted());
        const auto shown = [&] {
            const QList<unsigned long> windows = probe->children();
            return std::any_of(windows.begin(), windows.end(), [&](unsigned long window) {
                return probe->isViewable(window) && probe->title(window) == QStringLiteral("Velora");
            });
        };
        ASSERT_TRUE(test::waitUntil(shown, std::chrono::seconds(60))) << "the program did not start";
        probe.reset();
        if (c.signal) {
            ::kill(pid_t(program.processId()), SIGTERM);
            ::kill(pid_t(bus.processId()), SIGTERM);
        }
        screen.reset();
        ASSERT_TRUE(ended(program));
        const QString said = QString::fromLocal8Bit(program.readAll());
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << said.toStdString();
        EXPECT_EQ(DefaultsStore(settings).object(preference_keys::menuEnabled), QVariant(true));
        test::stopProcess(bus);
    }
}

// The tray's panel is open when the screen's resolution changes, as `xrandr -s` does, and the
// tray moves its icon to keep it as far from the screen's right edge: smaller or grown back, the
// panel hangs under the icon again, pushed back inside the screen, never left outside it.
TEST_F(ProgramTest, AnOpenPanelFollowsItsIconWhenTheResolutionChanges)
{
    if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty() || !useNestedScreen(QStringLiteral("1280x960"), true))
        GTEST_SKIP() << "needs Xephyr, openbox, xrandr and trayer (scripts/setup installs them)";
    // A small tray along the top, 280 from the right edge: its left edge at x 960.
    test::ChildProcess tray;
    tray.setProcessEnvironment(environment);
    tray.start(QStringLiteral("trayer"), test::smallTopTrayArguments());
    ASSERT_TRUE(tray.waitForStarted() && test::waitUntil([&] { return probe->systemTrayOwner() != 0; }))
        << "trayer did not start";
    DefaultsStore defaults(paths::configDir() + QStringLiteral("/defaults.json"));
    defaults.setObject(preference_keys::isFirstLaunch, false);

    test::ChildProcess program;
    start(program, {QStringLiteral("--login-item")});
    unsigned long icon = 0;
    ASSERT_TRUE(test::waitUntil([&] { return (icon = probe->embeddedIcon()) != 0; }, std::chrono::seconds(60)))
        << "the tray item never showed";
    probe->click(icon);
    unsigned long shown = 0;
    // The panel is the program's one untitled window the window manager shows.
    ASSERT_TRUE(test::waitUntil([&] { return (shown = probe->shownUntitledWindow()) != 0; }, std::chrono::seconds(20)))
        << "the panel did not open";
    ASSERT_GE(probe->frame(icon).left(), 960);
    // Under the icon's left edge, pushed back inside the screen at its right; closed where the
    // icon is off the screen.
    const auto placed = [&](const QSize& size) {
        const QRect under = probe->frame(icon);
        const QRect at = probe->frame(shown);
        if (!QRect(QPoint(0, 0), size).contains(under.center()))
            return !probe->isViewable(shown);
        return probe->isViewable(shown) &&
               at == QRect(std::min(under.left(), size.width() - at.width()), under.bottom() + 1, at.width(), at.height());
    };
    const auto where = [&] {
        const QRect at = probe->frame(shown);
        const QRect under = probe->frame(icon);
        return "the panel is at " + std::to_string(at.x()) + "," + std::to_string(at.y()) + ", " +
               std::to_string(at.width()) + "x" + std::to_string(at.height()) + ", shown " +
               std::to_string(probe->isViewable(shown)) + "; the icon at " + std::to_string(under.x()) + "," +
               std::to_string(under.y());
    };
    ASSERT_TRUE(test::waitUntil([&] { return placed({1280, 960}); })) << where();

    for (const QSize size : {QSize(1024, 768), QSize(1280, 960), QSize(800, 600), QSize(1280, 960)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        const QRect before = probe->frame(icon);
        ASSERT_TRUE(setResolution(size)) << "xrandr could not set the size";
        // The tray keeps its margin from the screen's right edge: the panel is judged once the
        // icon has moved.
        ASSERT_TRUE(test::waitUntil([&] { return probe->frame(icon) != before; }))
            << "the tray left its icon where it was";
        EXPECT_TRUE(test::waitUntil([&] { return placed(size); })) << where();
    }
    test::stopProcess(program);
    test::stopProcess(tray);
}

} // namespace
} // namespace velora
