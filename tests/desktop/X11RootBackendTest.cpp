#include "desktop/PixmapUpload.h"
#include "desktop/ScreenId.h"
#include "desktop/X11RootBackend.h"
#include "desktop/X11Workspaces.h"
#include "desktop/XErrorGuard.h"
#include "desktop/ScreenChanges.h"
#include "rx/Rx.h"
#include "support/ChildProcess.h"
#include "support/KilledRun.h"
#include "support/PictureHeaders.h"
#include "support/PipedFile.h"
#include "support/TestSupport.h"
#include "support/X11Probe.h"
#include "support/XvfbDisplay.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <atomic>
#include <barrier>
#include <thread>
#include <gtest/gtest.h>
#include <unistd.h>

#include <X11/Xlib.h>

using namespace velora;
using desktop::Monitor;

namespace {

const QColor green(0, 255, 0), red(255, 0, 0), blue(0, 0, 255), yellow(255, 255, 0);
const QColor cyan(0, 255, 255), magenta(255, 0, 255);
const Monitor wholeScreen{QStringLiteral("1"), QStringLiteral("screen"), QRect(0, 0, 1280, 800)};

// 400x200 in four columns. Filled into 1280x800 it is scaled by 4 and 160 pixels are cut off on
// each side: green ends at 40, red at 640, blue at 1240.
QImage fourColumns()
{
    return test::columns({{50, green}, {150, red}, {150, blue}, {50, yellow}}, 200);
}

// 200x100, cyan then magenta; on the whole screen the split lies at 640.
QImage twoColumns()
{
    return test::columns({{100, cyan}, {100, magenta}}, 100);
}

struct X11Root : ::testing::Test {
    test::TemporaryXdgDirs dirs;
    desktop::X11RootBackend backend;
    test::X11Probe probe;
    QString picture(const QImage& image, const QString& name) { return test::savePicture(image, dirs.root(), name); }
};

// The monitor RandR lists by that name now, as the program sees it.
std::optional<Monitor> randrMonitor(const QString& name)
{
    for (const Monitor& monitor : desktop::randrMonitors())
        if (monitor.name == name)
            return monitor;
    return std::nullopt;
}

} // namespace

TEST_F(X11Root, EachChangeIsANewRetainedPixmapWithTheMonitorFilled)
{
    const QString first = picture(fourColumns(), "first picture.png");
    ASSERT_TRUE(backend.setPicture(wholeScreen, first, nullptr));
    const unsigned long pixmap = probe.property("_XROOTPMAP_ID");
    ASSERT_NE(pixmap, 0u);
    EXPECT_EQ(probe.property("ESETROOT_PMAP_ID"), pixmap);
    // The setter's connection is closed: the pixmap lives on in the server.
    for (const auto& [x, colour] : {std::pair{20, green}, {300, red}, {900, blue}, {1260, yellow}}) {
        EXPECT_EQ(probe.pixmapColour(pixmap, {x, 400}), colour) << x;
        EXPECT_EQ(probe.rootColour({x, 799}), colour) << x;
    }
    EXPECT_EQ(backend.currentPicture(wholeScreen), first);

    const QString second = picture(twoColumns(), "second.png");
    const QImage decoded = twoColumns();
    ASSERT_TRUE(backend.setPicture(wholeScreen, second, &decoded));
    const unsigned long next = probe.property("_XROOTPMAP_ID");
    EXPECT_NE(next, pixmap);
    EXPECT_EQ(probe.property("ESETROOT_PMAP_ID"), next);
    EXPECT_EQ(probe.pixmapColour(next, {300, 10}), cyan);
    EXPECT_EQ(probe.pixmapColour(next, {900, 10}), magenta);
    EXPECT_EQ(backend.currentPicture(wholeScreen), second);
    // A program that read the property just before the change may still draw from the pixmap
    // it named: that one goes with the next change, so two pictures are held at most.
    EXPECT_TRUE(probe.pixmapExists(pixmap)) << "the replaced pixmap was freed as it was replaced";
    ASSERT_TRUE(backend.setPicture(wholeScreen, first, nullptr));
    EXPECT_FALSE(probe.pixmapExists(pixmap));
    EXPECT_TRUE(probe.pixmapExists(next));
}

TEST_F(X11Root, AChangeOnOneMonitorKeepsWhatTheOthersShow)
{
    const Monitor right{"2", "right", QRect(640, 0, 640, 800)};
    const QString first = picture(fourColumns(), "first.png");
    const QString second = picture(twoColumns(), "second.png");
    ASSERT_TRUE(backend.setPicture(wholeScreen, first, nullptr));
    ASSERT_TRUE(backend.setPicture(right, second, nullptr));
    // 200x100 into 640x800: scaled by 8, 80 pixels cut on each side, split at 640 + 320.
    const unsigned long pixmap = probe.property("_XROOTPMAP_ID");
    for (const auto& [x, colour] : {std::pair{20, green}, {300, red}, {700, cyan}, {950, cyan}, {970, magenta}})
        EXPECT_EQ(probe.pixmapColour(pixmap, {x, 400}), colour) << x;
    EXPECT_EQ(backend.currentPicture(right), second);
    EXPECT_EQ(backend.currentPicture(wholeScreen), first);
}

TEST_F(X11Root, TheRecordHoldsOnlyWhileTheRootShowsOurPixmap)
{
    ASSERT_TRUE(backend.setPicture(wholeScreen, picture(fourColumns(), "first.png"), nullptr));
    const unsigned long ours = probe.property("_XROOTPMAP_ID");
    probe.setForeignBackground(Qt::white);
    EXPECT_EQ(backend.currentPicture(wholeScreen), std::nullopt);
    // Another setter's pixmap is not ours to free.
    EXPECT_TRUE(probe.pixmapExists(ours));
    ASSERT_TRUE(backend.setPicture(wholeScreen, picture(twoColumns(), "second.png"), nullptr));
    EXPECT_TRUE(backend.currentPicture(wholeScreen).has_value());
}

TEST_F(X11Root, PicturesThatCannotBeReadChangeNothing)
{
    ASSERT_TRUE(backend.setPicture(wholeScreen, picture(fourColumns(), "good.png"), nullptr));
    const unsigned long shown = probe.property("_XROOTPMAP_ID");
    const QByteArray png = test::encodedPicture(fourColumns(), "PNG");
    const QList<QPair<QString, QByteArray>> files{
        {"empty.png", {}},
        {"truncated.png", png.left(png.size() / 3)},
        {"text.png", "not a picture"},
        {"huge.png", test::pngClaiming(100000, 100000)},
    };
    for (const auto& [name, bytes] : files) {
        test::ConsoleCapture console;
        QFile file(dirs.root() + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        EXPECT_FALSE(backend.setPicture(wholeScreen, file.fileName(), nullptr)) << name.toStdString();
        EXPECT_EQ(console.lines().size(), 1) << name.toStdString();
    }
    EXPECT_FALSE(backend.setPicture(wholeScreen, dirs.root() + "/missing.png", nullptr));
    EXPECT_EQ(probe.property("_XROOTPMAP_ID"), shown);
}

TEST_F(X11Root, WorkspaceSwitchesComeFromTheCurrentDesktopProperty)
{
    int switches = 0;
    rx::DisposeBag bag;
    backend.workspaceChanges().subscribe([&](rx::Unit) { ++switches; }).disposed(bag);
    probe.setProperty32("_NET_NUMBER_OF_DESKTOPS", 4, true);
    probe.setProperty32("_NET_CURRENT_DESKTOP", 1, true);
    ASSERT_TRUE(test::waitUntil([&] { return switches == 1; }));
    probe.setProperty32("_NET_CURRENT_DESKTOP", 2, true);
    ASSERT_TRUE(test::waitUntil([&] { return switches == 2; }));
}

TEST_F(X11Root, SetsPreparedTogetherKeepEachOther)
{
    const Monitor left{"1", "left", QRect(0, 0, 640, 800)};
    const Monitor right{"2", "right", QRect(640, 0, 640, 800)};
    const QImage redPicture = test::columns({{10, red}}, 10);
    const QImage bluePicture = test::columns({{10, blue}}, 10);
    ASSERT_TRUE(backend.setPicture(wholeScreen, picture(twoColumns(), "two.png"), nullptr));
    auto first = backend.preparePicture(left, picture(redPicture, "red.png"), nullptr);
    auto second = backend.preparePicture(right, picture(bluePicture, "blue.png"), nullptr);
    // Nothing shows before the set.
    EXPECT_EQ(probe.rootColour({100, 100}), cyan);
    ASSERT_TRUE(first());
    ASSERT_TRUE(second());
    const unsigned long pixmap = probe.property("_XROOTPMAP_ID");
    EXPECT_EQ(probe.pixmapColour(pixmap, {100, 100}), red);
    EXPECT_EQ(probe.pixmapColour(pixmap, {1000, 100}), blue);
    EXPECT_EQ(backend.currentPicture(left), dirs.root() + "/red.png");

    // A set prepared and dropped leaves the root as it was, and its pixmap goes.
    const unsigned long before = probe.property("_XROOTPMAP_ID");
    backend.preparePicture(left, picture(bluePicture, "blue.png"), nullptr);
    EXPECT_EQ(probe.property("_XROOTPMAP_ID"), before);
    EXPECT_EQ(probe.pixmapColour(pixmap, {100, 100}), red);
}

TEST_F(X11Root, ThePictureOutlivesTheProcessThatSetIt)
{
    const QString file = picture(fourColumns(), "first.png");
    EXPECT_EXIT(
        {
            desktop::X11RootBackend setter;
            _exit(setter.setPicture(wholeScreen, file, nullptr) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    const unsigned long pixmap = probe.property("_XROOTPMAP_ID");
    ASSERT_TRUE(probe.pixmapExists(pixmap));
    EXPECT_EQ(probe.pixmapColour(pixmap, {300, 400}), red);
    EXPECT_EQ(probe.rootColour({900, 400}), blue);
}

// Monitors moved, as RandR tells: the root is made again, each monitor's picture filled into its
// area as it is now, the record left as it was. A set prepared before the change and made after
// it is fitted again too.
TEST_F(X11Root, TheRootIsMadeAgainWhenTheMonitorsChange)
{
    // The screen the test runs on, whatever its size.
    const QList<Monitor> automatic = desktop::randrMonitors();
    ASSERT_EQ(automatic.size(), 1);
    const QSize size = automatic.front().geometry.size();
    const int w = size.width();
    const int h = size.height();
    // The monitor the server makes for its output is keyed by the output, as the screen Qt makes of it.
    EXPECT_EQ(automatic.front(), (Monitor{QString::number(probe.outputs().front()), "screen", QRect(QPoint(), size)}));

    const auto sideBySide = [&] {
        probe.atOnce([&] {
            probe.setMonitor("left", {0, 0, w / 2, h}, true);
            probe.setMonitor("right", {w / 2, 0, w - w / 2, h}, false);
        });
    };
    sideBySide();
    ASSERT_TRUE(test::waitUntil([&] { return randrMonitor("left") && randrMonitor("right"); }));
    const auto left = randrMonitor("left");
    const auto right = randrMonitor("right");
    const QString first = picture(fourColumns(), "first.png");
    const QString second = picture(twoColumns(), "second.png");
    ASSERT_TRUE(backend.setPicture(*left, first, nullptr));
    ASSERT_TRUE(backend.setPicture(*right, second, nullptr));
    const unsigned long set = probe.property("_XROOTPMAP_ID");
    // Into a half as tall as the screen each picture is cut to its middle: red then blue, cyan
    // then magenta.
    EXPECT_EQ(probe.pixmapColour(set, {w / 8, h / 2}), red);
    EXPECT_EQ(probe.pixmapColour(set, {w / 2 + w / 8, h / 2}), cyan);

    // One above the other: both pictures fill a half as wide as the screen, uncut across.
    probe.atOnce([&] {
        probe.setMonitor("left", {0, 0, w, h / 2}, true);
        probe.setMonitor("right", {0, h / 2, w, h - h / 2}, false);
    });
    ASSERT_TRUE(test::waitUntil([&] { return probe.property("_XROOTPMAP_ID") != set; })) << "the root was not made again";
    const unsigned long refitted = probe.property("_XROOTPMAP_ID");
    for (const auto& [at, colour] : {std::pair{QPoint(w / 16, h / 4), green}, {QPoint(w - w / 16, h / 4), yellow},
                                     {QPoint(w / 2 - w / 40, h * 3 / 4), cyan}, {QPoint(w / 2 + w / 40, h * 3 / 4), magenta}})
        EXPECT_EQ(probe.pixmapColour(refitted, at), colour) << at.x() << "," << at.y();
    ASSERT_TRUE(test::waitUntil([&] { return randrMonitor("left")->geometry.width() == w; }));
    EXPECT_EQ(backend.currentPicture(*randrMonitor("left")), first);
    EXPECT_EQ(backend.currentPicture(*randrMonitor("right")), second);

    // The next picture of the left monitor, made ready while it was still on top, is set just
    // after the monitors go back side by side.
    const QString third = picture(test::columns({{10, blue}, {10, yellow}}, 10), "third.png");
    auto prepared = backend.preparePicture(*randrMonitor("left"), third, nullptr);
    sideBySide();
    ASSERT_TRUE(prepared());
    const unsigned long stale = probe.property("_XROOTPMAP_ID");
    ASSERT_TRUE(test::waitUntil([&] { return probe.property("_XROOTPMAP_ID") != stale; }))
        << "the set made for the monitors as they were was not fitted again";
    const unsigned long after = probe.property("_XROOTPMAP_ID");
    for (const auto& [at, colour] : {std::pair{QPoint(w / 8, h * 7 / 8), blue}, {QPoint(w * 3 / 8, h * 7 / 8), yellow},
                                     {QPoint(w / 2 + w / 8, h * 7 / 8), cyan}, {QPoint(w - w / 8, h * 7 / 8), magenta}})
        EXPECT_EQ(probe.pixmapColour(after, at), colour) << at.x() << "," << at.y();
    EXPECT_EQ(backend.currentPicture(*randrMonitor("left")), third);
}

namespace {

// A Xephyr of its own at 1280x960, named by $DISPLAY while the test runs, whose resolution
// `xrandr -s` changes as a real screen's; and a picture to show on it.
struct ResizedScreen : ::testing::Test {
    std::unique_ptr<test::XvfbDisplay> nested = test::XvfbDisplay::nested(QStringLiteral("1280x960"));
    std::unique_ptr<test::X11Probe> probe;
    std::unique_ptr<test::SavedVariable> display;
    test::TemporaryXdgDirs dirs;
    QString file;

    void SetUp() override
    {
        if (!nested)
            GTEST_SKIP() << "needs Xephyr (scripts/setup installs xserver-xephyr)";
        ASSERT_FALSE(nested->name().isEmpty()) << "Xephyr did not start";
        ASSERT_TRUE(test::waitUntil([&] {
            probe = std::make_unique<test::X11Probe>(nested->name().toLatin1());
            return probe->isOpen();
        })) << "Xephyr does not answer";
        display = std::make_unique<test::SavedVariable>("DISPLAY", nested->name());
        file = test::savePicture(fourColumns(), dirs.root(), "picture.png");
    }

    // The screen's one monitor, as the program keys it.
    Monitor monitor() const
    {
        const QList<Monitor> monitors = desktop::ScreenChanges::ofDisplay()->monitors();
        return monitors.size() == 1 ? monitors.front() : Monitor();
    }

    static QProcess* resize(QSize size)
    {
        auto* xrandr = new test::ChildProcess;
        xrandr->start(QStringLiteral("xrandr"), {QStringLiteral("-s"), QStringLiteral("%1x%2").arg(size.width()).arg(size.height())});
        return xrandr;
    }

    static bool resized(QSize size)
    {
        const std::unique_ptr<QProcess> xrandr(resize(size));
        return xrandr->waitForFinished() && xrandr->exitCode() == 0;
    }

    // 400x200 into 4:3 keeps the middle half: red on the left half, blue on the right, top to bottom.
    void expectFitted(QSize size) const
    {
        const QImage shown = probe->background();
        EXPECT_EQ(shown.size(), size);
        const int width = size.width();
        for (const auto& [at, colour] : {std::pair{QPoint(10, 10), red}, {QPoint(width / 2 - 10, size.height() - 10), red},
                                         {QPoint(width / 2 + 10, 10), blue}, {QPoint(width - 10, size.height() - 10), blue}})
            EXPECT_EQ(shown.pixelColor(at), colour) << at.x() << "," << at.y();
    }
};

} // namespace

// The screen's resolution changed, down and back up, as `xrandr -s` does: each time the root is
// made again at the new size, the picture filled into it; never a smaller one tiled.
TEST_F(ResizedScreen, IsMadeAgainAtEachNewSize)
{
    desktop::X11RootBackend backend;
    // The server makes its output once asked to look: the monitor is keyed by it from the start.
    const Monitor shown = monitor();
    ASSERT_EQ(probe->outputs().size(), 1);
    EXPECT_EQ(shown, (Monitor{QString::number(probe->outputs().front()), "default", QRect(0, 0, 1280, 960)}));
    ASSERT_TRUE(backend.setPicture(shown, file, nullptr));

    for (const QSize size : {QSize(1024, 768), QSize(1280, 960)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        const unsigned long before = probe->property("_XROOTPMAP_ID");
        ASSERT_TRUE(resized(size)) << "xrandr could not set the size";
        ASSERT_TRUE(test::waitUntil([&] { return probe->property("_XROOTPMAP_ID") != before; }))
            << "the root was not made again";
        expectFitted(size);
        EXPECT_EQ(backend.currentPicture(Monitor{shown.key, shown.name, QRect(QPoint(), size)}), file);
    }
}

// The resolution changed while no backend ran: the next one fits the root to it as it starts,
// from the record, without a picture set.
TEST_F(ResizedScreen, IsFittedAtStartAfterAChangeMadeWhileStopped)
{
    const Monitor shown = monitor();
    {
        desktop::X11RootBackend backend;
        ASSERT_TRUE(backend.setPicture(shown, file, nullptr));
    }
    const unsigned long before = probe->property("_XROOTPMAP_ID");
    ASSERT_TRUE(resized({1024, 768})) << "xrandr could not set the size";

    desktop::X11RootBackend backend;
    ASSERT_TRUE(test::waitUntil([&] { return probe->property("_XROOTPMAP_ID") != before; }))
        << "the root painted for 1280x960 was not fitted to 1024x768 at start";
    expectFitted({1024, 768});
    EXPECT_EQ(backend.currentPicture(Monitor{shown.key, shown.name, QRect(0, 0, 1024, 768)}), file);
}

// The screen grows while RandR still lists its monitor at the old size, as a nested or virtual
// machine's window resized leaves it: the whole root shows the picture, none of it black.
TEST_F(ResizedScreen, GrownPastItsListedMonitorShowsThePictureAllOver)
{
    ASSERT_TRUE(resized({1024, 768})) << "xrandr could not set the size";
    probe->setMonitor(QStringLiteral("listed"), QRect(0, 0, 1024, 768), true);
    ASSERT_TRUE(test::waitUntil([&] { return monitor().name == QStringLiteral("listed"); })) << "the monitor was not listed";
    desktop::X11RootBackend backend;
    ASSERT_TRUE(backend.setPicture(monitor(), file, nullptr));
    const unsigned long before = probe->property("_XROOTPMAP_ID");
    ASSERT_TRUE(resized({1280, 960})) << "xrandr could not set the size";
    ASSERT_TRUE(test::waitUntil([&] { return probe->property("_XROOTPMAP_ID") != before; })) << "the root was not made again";
    EXPECT_EQ(monitor().geometry, QRect(0, 0, 1024, 768)) << "the monitor is still listed at the old size";
    const QImage shown = probe->background();
    EXPECT_EQ(shown.size(), QSize(1280, 960));
    EXPECT_EQ(test::blackShare(shown), 0.0);
    EXPECT_EQ(test::blackShare(probe->root()), 0.0);
}

// Ten resolutions within a second, each faster than a refit, sampled as a pseudo-transparent
// terminal reads the root: the property read, the program runs on, then the pixmap it named is
// drawn from. It still exists every time, and the last size ends fitted.
TEST_F(ResizedScreen, NamesALivePixmapThroughQuickChanges)
{
    desktop::X11RootBackend backend;
    ASSERT_TRUE(backend.setPicture(monitor(), file, nullptr));
    const QList<QSize> sizes{{1024, 768}, {800, 600}, {1280, 960}, {1024, 768}, {1280, 960},
                             {800, 600},  {1024, 768}, {800, 600}, {1280, 960}, {1024, 768}};
    int samples = 0;
    int dead = 0;
    const auto sample = [&] {
        ++samples;
        const unsigned long named = probe->property("_XROOTPMAP_ID");
        QCoreApplication::processEvents();
        if (named && !probe->pixmapExists(named))
            ++dead;
    };
    for (const QSize size : sizes) {
        const std::unique_ptr<QProcess> xrandr(resize(size));
        while (xrandr->state() != QProcess::NotRunning) {
            xrandr->waitForFinished(1);
            sample();
        }
        ASSERT_EQ(xrandr->exitCode(), 0) << "xrandr could not set the size";
        sample();
    }
    // Ten refits queued on a loaded machine take their time: the bound is only for a refit lost.
    ASSERT_TRUE(test::waitUntil([&] {
        sample();
        return probe->background().size() == QSize(1024, 768) && probe->background().pixelColor(10, 10) == red;
    }, std::chrono::seconds(90))) << "the root was not fitted to the last size";
    expectFitted({1024, 768});
    EXPECT_EQ(dead, 0) << "of " << samples << " samples";
}

// A refit that finished after its backend went, its answer still waiting in the event loop when
// the display it painted on goes away (the session ends, a nested server stops): the program
// drops it and runs on, rather than ending as its connection closes.
TEST_F(ResizedScreen, ARefitLeftBehindOutlivesItsDisplay)
{
    {
        desktop::X11RootBackend backend;
        ASSERT_TRUE(backend.setPicture(monitor(), file, nullptr));
    }
    ASSERT_TRUE(resized({1024, 768})) << "xrandr could not set the size";
    // Made at start for the new size, then left behind.
    std::make_unique<desktop::X11RootBackend>().reset();
    QThreadPool::globalInstance()->waitForDone();
    probe.reset();
    nested.reset();
    QCoreApplication::processEvents();
    SUCCEED() << "still running";
}

// The program on a screen whose resolution changes, `xrandr -s` after `xrandr -s`: what follows
// the screens' changes (the desktop backend, the panel, the windows) hears of each change once,
// the screen as it is then, however many events RandR and the toolkit send for it.
TEST_F(ResizedScreen, EachChangeIsToldOnce)
{
    test::ChildProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    program.setProcessEnvironment(environment);
    program.setStandardErrorFile(QProcess::nullDevice());
    program.start(QStringLiteral(SCREENS_PROBE), {QStringLiteral("follow")});
    QStringList lines;
    const auto read = [&] {
        while (program.canReadLine())
            lines.append(QString::fromLatin1(program.readLine()).trimmed());
    };
    const auto heard = [&](const QString& line) {
        test::waitUntil([&] {
            read();
            return lines.contains(line) || program.state() == QProcess::NotRunning;
        });
        return lines.contains(line);
    };
    ASSERT_TRUE(heard(QStringLiteral("ready"))) << "the program did not start on the nested screen";
    QStringList told{QStringLiteral("ready")};
    for (const QSize size : {QSize(1024, 768), QSize(800, 600), QSize(1280, 960)}) {
        const QString seen = QStringLiteral("seen %1x%2").arg(size.width()).arg(size.height());
        ASSERT_TRUE(resized(size)) << "xrandr could not set the size";
        ASSERT_TRUE(heard(seen)) << "the change was not told: " << lines.join(QStringLiteral(", ")).toStdString();
        told.append(seen);
    }
    program.closeWriteChannel();
    ASSERT_TRUE(test::waitUntil([&] { return program.state() == QProcess::NotRunning; }));
    read();
    const QString comma = QStringLiteral(", ");
    EXPECT_EQ(lines.join(comma).toStdString(), told.join(comma).toStdString());
}

// A run killed as a CI timeout kills it while the program follows a nested screen: the nested
// server and the program go with it.
TEST(AKilledDesktopRun, LeavesNoProcessOfItsOwn)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xephyr")).isEmpty())
        GTEST_SKIP() << "needs Xephyr (scripts/setup installs xserver-xephyr)";
    test::expectKilledRunLeavesNothing("ResizedScreen.EachChangeIsToldOnce", {"Xephyr", "screens_probe"});
}

// Xlib has one error handler for the whole process, and both the root backend's sets, prepared
// on pool threads, and the check for a full-screen window change it for a while. Changed from
// two threads at once, each puts back what it found: after each round the process has the
// handler it had.
TEST(XlibErrorHandler, ChangedFromTwoThreadsAtOnceEndsAsItWas)
{
    const XErrorHandler own = [](Display*, XErrorEvent*) { return 0; };
    const XErrorHandler before = XSetErrorHandler(own);
    constexpr int rounds = 200;
    int changed = 0;
    std::atomic<bool> checked = false;
    std::barrier round(2, [&]() noexcept {
        checked = false;
        if (XSetErrorHandler(own) != own)
            ++changed;
    });
    std::thread sets([&] {
        for (int i = 0; i < rounds; ++i) {
            do
                const desktop::XErrorGuard guard;
            while (!checked);
            round.arrive_and_wait();
        }
    });
    for (int i = 0; i < rounds; ++i) {
        desktop::X11Workspaces::activeWindowIsFullScreen();
        checked = true;
        round.arrive_and_wait();
    }
    sets.join();
    XSetErrorHandler(before);
    EXPECT_EQ(changed, 0) << "rounds of " << rounds << " that left another handler in place";
}

namespace {

// The process's open sockets: its display connections among them.
int openSockets()
{
    int sockets = 0;
    for (const QFileInfo& each : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System))
        sockets += each.symLinkTarget().contains(QStringLiteral("socket:")) ? 1 : 0;
    return sockets;
}

} // namespace

// A refit still painting as its backend goes, then the display it paints on stopped (the session
// ends, a nested server stops): nothing ends the program, and no connection is left open.
TEST_F(ResizedScreen, ARefitStillPaintingAsItsBackendGoesOutlivesItsDisplay)
{
    // The picture comes through a pipe: once the refit opens it, it is painting, and a large
    // picture keeps it painting a while after.
    const QString pipe = dirs.root() + QStringLiteral("/painting.png");
    const QByteArray png = test::encodedPicture(test::columns({{2000, red}, {2000, blue}}, 3000), "PNG");
    {
        desktop::X11RootBackend backend;
        ASSERT_TRUE(backend.setPicture(monitor(), file, nullptr));
        QFile::remove(pipe);
        ASSERT_TRUE(QFile::copy(file, pipe));
        ASSERT_TRUE(backend.setPicture(monitor(), pipe, nullptr));
    }
    ASSERT_TRUE(resized({1024, 768})) << "xrandr could not set the size";
    probe.reset();
    test::PipedFile piped(pipe, png);
    ASSERT_TRUE(piped.isMade());
    const int sockets = openSockets();

    auto backend = std::make_unique<desktop::X11RootBackend>();
    ASSERT_TRUE(test::waitUntil([&] { return piped.isOpened(); })) << "the refit did not start";
    piped.release();
    backend.reset();
    nested.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(openSockets(), sockets) << "a connection was left open";
}

// A desktop picture read slowly (from a network drive, say) holds up no other picture's reading,
// as the main thread's icons: only its bytes are waited for, never Qt's choice of a decoder.
TEST(DesktopPicture, ReadSlowlyItHoldsUpNoOtherPicturesReading)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("slow.png"));
    QByteArray png = test::encodedPicture(test::columns({{20, Qt::red}, {20, Qt::blue}}, 30), "PNG");
    test::PipedFile piped(path, png);
    ASSERT_TRUE(piped.isMade());
    std::atomic<pid_t> reader = 0;
    QImage loaded;
    std::thread slow([&] {
        reader = ::gettid();
        loaded = desktop::PixmapUpload::load(path);
    });
    // The slow reader waits in a read of the pipe (system call 0).
    const auto reading = [&] {
        QFile call(QStringLiteral("/proc/self/task/%1/syscall").arg(reader.load()));
        return piped.isOpened() && reader != 0 && call.open(QIODevice::ReadOnly) && call.readAll().startsWith("0 ");
    };
    EXPECT_TRUE(test::waitUntil(reading)) << "the picture was not being read";
    std::atomic<bool> read = false;
    std::thread other([&] {
        QBuffer buffer(&png);
        QImageReader(&buffer).size();
        read = true;
    });
    EXPECT_TRUE(test::waitUntil([&] { return read.load(); })) << "another picture's reading waited for the slow one";
    piped.release();
    slow.join();
    other.join();
    EXPECT_EQ(loaded.size(), QSize(40, 30));
}
