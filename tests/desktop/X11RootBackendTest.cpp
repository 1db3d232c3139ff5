#include "desktop/ScreenId.h"
#include "desktop/X11RootBackend.h"
#include "desktop/X11ScreenChanges.h"
#include "rx/Rx.h"
#include "support/PictureHeaders.h"
#include "support/TestSupport.h"
#include "support/X11Probe.h"
#include "support/XvfbDisplay.h"

#include <QFile>
#include <QProcess>
#include <unistd.h>
#include <gtest/gtest.h>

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
    EXPECT_FALSE(probe.pixmapExists(pixmap));
    EXPECT_EQ(probe.pixmapColour(next, {300, 10}), cyan);
    EXPECT_EQ(probe.pixmapColour(next, {900, 10}), magenta);
    EXPECT_EQ(backend.currentPicture(wholeScreen), second);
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
    // The monitor the server makes for its output is keyed by the output, as the screen Qt makes of it.
    const QList<Monitor> automatic = desktop::randrMonitors();
    ASSERT_EQ(automatic.size(), 1);
    EXPECT_EQ(automatic.front(), (Monitor{QString::number(probe.outputs().front()), "screen", QRect(0, 0, 1280, 800)}));

    const auto sideBySide = [&] {
        probe.atOnce([&] {
            probe.setMonitor("left", {0, 0, 640, 800}, true);
            probe.setMonitor("right", {640, 0, 640, 800}, false);
        });
    };
    sideBySide();
    const auto left = randrMonitor("left");
    const auto right = randrMonitor("right");
    ASSERT_TRUE(left && right);
    const QString first = picture(fourColumns(), "first.png");
    const QString second = picture(twoColumns(), "second.png");
    ASSERT_TRUE(backend.setPicture(*left, first, nullptr));
    ASSERT_TRUE(backend.setPicture(*right, second, nullptr));
    const unsigned long set = probe.property("_XROOTPMAP_ID");
    // Into 640x800 each picture is cut to its middle: red then blue, cyan then magenta.
    EXPECT_EQ(probe.pixmapColour(set, {100, 400}), red);
    EXPECT_EQ(probe.pixmapColour(set, {700, 400}), cyan);

    // One above the other: both pictures fill 1280x400, uncut across.
    probe.atOnce([&] {
        probe.setMonitor("left", {0, 0, 1280, 400}, true);
        probe.setMonitor("right", {0, 400, 1280, 400}, false);
    });
    ASSERT_TRUE(test::waitUntil([&] { return probe.property("_XROOTPMAP_ID") != set; })) << "the root was not made again";
    const unsigned long refitted = probe.property("_XROOTPMAP_ID");
    EXPECT_FALSE(probe.pixmapExists(set));
    for (const auto& [at, colour] : {std::pair{QPoint(100, 200), green}, {QPoint(1200, 200), yellow},
                                     {QPoint(600, 600), cyan}, {QPoint(700, 600), magenta}})
        EXPECT_EQ(probe.pixmapColour(refitted, at), colour) << at.x() << "," << at.y();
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
    for (const auto& [at, colour] : {std::pair{QPoint(100, 700), blue}, {QPoint(500, 700), yellow},
                                     {QPoint(700, 700), cyan}, {QPoint(1200, 700), magenta}})
        EXPECT_EQ(probe.pixmapColour(after, at), colour) << at.x() << "," << at.y();
    EXPECT_EQ(backend.currentPicture(*randrMonitor("left")), third);
}

// The screen's resolution changed, down and back up, as `xrandr -s` does: each time the root is
// made again at the new size, the picture filled into it; never a smaller one tiled.
TEST(X11RootOfAResizedScreen, IsMadeAgainAtEachNewSize)
{
    const auto nested = test::XvfbDisplay::nested(QStringLiteral("1280x960"));
    if (!nested)
        GTEST_SKIP() << "needs Xephyr (scripts/setup installs xserver-xephyr)";
    ASSERT_FALSE(nested->name().isEmpty()) << "Xephyr did not start";
    std::unique_ptr<test::X11Probe> probe;
    ASSERT_TRUE(test::waitUntil([&] {
        probe = std::make_unique<test::X11Probe>(nested->name().toLatin1());
        return probe->isOpen();
    })) << "Xephyr does not answer";
    test::TemporaryXdgDirs dirs;
    const test::SavedVariable display("DISPLAY", nested->name());
    desktop::X11RootBackend backend;
    // The server makes its output once asked to look: the monitor is keyed by it from the start.
    const QList<Monitor> monitors = desktop::X11ScreenChanges().monitors();
    ASSERT_EQ(monitors.size(), 1);
    ASSERT_EQ(probe->outputs().size(), 1);
    const Monitor monitor = monitors.front();
    EXPECT_EQ(monitor, (Monitor{QString::number(probe->outputs().front()), "default", QRect(0, 0, 1280, 960)}));
    const QString file = test::savePicture(fourColumns(), dirs.root(), "picture.png");
    ASSERT_TRUE(backend.setPicture(monitor, file, nullptr));

    for (const QSize size : {QSize(1024, 768), QSize(1280, 960)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        const unsigned long before = probe->property("_XROOTPMAP_ID");
        QProcess xrandr;
        xrandr.start(QStringLiteral("xrandr"), {QStringLiteral("-s"), QStringLiteral("%1x%2").arg(size.width()).arg(size.height())});
        ASSERT_TRUE(xrandr.waitForFinished() && xrandr.exitCode() == 0) << "xrandr could not set the size";
        ASSERT_TRUE(test::waitUntil([&] { return probe->property("_XROOTPMAP_ID") != before; }))
            << "the root was not made again";
        const QImage shown = probe->background();
        EXPECT_EQ(shown.size(), size);
        // 400x200 into 4:3 keeps the middle half: red on the left half, blue on the right, top to bottom.
        const int width = size.width();
        for (const auto& [at, colour] : {std::pair{QPoint(10, 10), red}, {QPoint(width / 2 - 10, size.height() - 10), red},
                                         {QPoint(width / 2 + 10, 10), blue}, {QPoint(width - 10, size.height() - 10), blue}})
            EXPECT_EQ(shown.pixelColor(at), colour) << at.x() << "," << at.y();
        EXPECT_EQ(backend.currentPicture(Monitor{monitor.key, monitor.name, QRect(QPoint(), size)}), file);
    }
}
