#include "desktop/X11RootBackend.h"
#include "rx/Rx.h"
#include "support/PictureHeaders.h"
#include "support/TestSupport.h"
#include "support/X11Probe.h"

#include <QFile>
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
