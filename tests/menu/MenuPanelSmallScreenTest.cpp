#include "Preferences/PreferenceKeys.h"
#include "foundation/DefaultsStore.h"
#include "foundation/Paths.h"
#include "support/ChildProcess.h"
#include "support/Openbox.h"
#include "support/StopProcess.h"
#include "support/TestSupport.h"
#include "support/TrayerArguments.h"
#include "support/X11Probe.h"
#include "support/XvfbDisplay.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

namespace velora {
namespace {

QString describe(const QRect& rect)
{
    return QStringLiteral("%1x%2+%3+%4").arg(rect.width()).arg(rect.height()).arg(rect.x()).arg(rect.y());
}

// Nearly every pixel black: what the server shows of a window not drawn yet, without a background
// of its own.
bool blackBox(const QImage& image)
{
    if (image.isNull())
        return false;
    qint64 black = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            black += qGray(image.pixel(x, y)) < 16;
    return black * 10 >= qint64(image.width()) * image.height() * 9;
}

// The program under openbox on a Xephyr screen with a small tray along its top, 280 from the
// right edge; the screen is set to other resolutions as `xrandr -s` does.
class SmallScreenPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        screen = test::XvfbDisplay::nested(QStringLiteral("1280x960"));
        if (!screen || !test::Openbox::isInstalled() || QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("xrandr")).isEmpty())
            GTEST_SKIP() << "needs Xephyr, openbox, trayer and xrandr (scripts/setup installs them)";
        ASSERT_FALSE(screen->name().isEmpty()) << "Xephyr did not start";
        environment.insert(QStringLiteral("DISPLAY"), screen->name());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("VELORA_CATALOGUE_URL"), QStringLiteral("http://127.0.0.1:9/"));
        ASSERT_TRUE(test::waitUntil([&] {
            probe = std::make_unique<test::X11Probe>(screen->name().toLatin1());
            return probe->isOpen();
        })) << "Xephyr does not answer";
        // A root of its own colour, so the panel's area never reads black for want of a desktop.
        ASSERT_EQ(run(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), QStringLiteral("#4070a0")}), 0);
        manager = std::make_unique<test::Openbox>(screen->name(), [this] { return probe->property("_NET_SUPPORTING_WM_CHECK") != 0; });
        ASSERT_TRUE(manager->isRunning()) << "openbox never took over";
        tray.setProcessEnvironment(environment);
        tray.start(QStringLiteral("trayer"), test::smallTopTrayArguments());
        ASSERT_TRUE(tray.waitForStarted() && test::waitUntil([&] { return probe->systemTrayOwner() != 0; }))
            << "trayer did not start";
        DefaultsStore defaults(paths::configDir() + QStringLiteral("/defaults.json"));
        defaults.setObject(preference_keys::isFirstLaunch, false);
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(VELORA_PROGRAM), {QStringLiteral("--login-item")});
        ASSERT_TRUE(test::waitUntil([&] { return (icon = probe->embeddedIcon()) != 0; }, std::chrono::seconds(60)))
            << "the tray item never showed";
    }

    void TearDown() override
    {
        test::stopProcess(program);
        test::stopProcess(tray);
    }

    int run(const QString& command, const QStringList& arguments)
    {
        test::ChildProcess process;
        process.setProcessEnvironment(environment);
        process.start(command, arguments);
        return process.waitForFinished() && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // Open, its top edge on the icon's bottom one, under the icon and wholly on the screen.
    bool hangsUnderIcon(unsigned long window, const QSize& size) const
    {
        const QRect under = probe->frame(icon);
        const QRect at = probe->frame(window);
        return probe->isViewable(window) && at.top() == under.bottom() + 1 && at.left() <= under.center().x()
               && at.right() >= under.center().x() && QRect(QPoint(0, 0), size).contains(at);
    }

    std::string where(unsigned long window) const
    {
        return "the panel is at " + describe(probe->frame(window)).toStdString() + ", shown "
               + std::to_string(probe->isViewable(window)) + "; the icon at " + describe(probe->frame(icon)).toStdString();
    }

    test::TemporaryXdgDirs xdg;
    QTemporaryDir runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    std::unique_ptr<test::XvfbDisplay> screen;
    std::unique_ptr<test::X11Probe> probe;
    std::unique_ptr<test::Openbox> manager;
    test::ChildProcess tray;
    test::ChildProcess program;
    unsigned long icon = 0;
};

// At 640x480 the panel is taller than the room under its icon: it stays open there, shorter,
// inside the screen, through each change and when opened again. Read as fast as the server
// answers from each change on, it never shows as a black box.
TEST_F(SmallScreenPanel, AtSixFortyByFourEightyThePanelStaysOpenUnderItsIconInsideTheScreenNeverBlack)
{
    probe->click(icon);
    unsigned long shown = 0;
    ASSERT_TRUE(test::waitUntil([&] { return (shown = probe->shownUntitledWindow()) != 0; }, std::chrono::seconds(20))) << "the panel did not open";
    ASSERT_TRUE(test::waitUntil([&] { return hangsUnderIcon(shown, {1280, 960}); })) << where(shown);

    int blackReads = 0;
    for (const QSize size : {QSize(640, 480), QSize(1280, 960), QSize(640, 480), QSize(1024, 768), QSize(640, 480)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        const QRect before = probe->frame(icon);
        ASSERT_EQ(run(QStringLiteral("xrandr"), {QStringLiteral("-s"), QStringLiteral("%1x%2").arg(size.width()).arg(size.height())}), 0)
            << "xrandr could not set the size";
        // Judged once the tray has moved its icon.
        ASSERT_TRUE(test::waitUntil([&] {
            if (probe->isViewable(shown) && blackBox(probe->window(shown)))
                ++blackReads;
            return probe->frame(icon) != before && hangsUnderIcon(shown, size);
        })) << where(shown);
    }
    EXPECT_EQ(blackReads, 0) << "the panel showed as a black box while placed again";
    // For a person to look at, where VELORA_SCREENSHOTS names a folder.
    if (const QString folder = qEnvironmentVariable("VELORA_SCREENSHOTS"); !folder.isEmpty())
        run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), folder + QStringLiteral("/panel-640x480.png")});

    // Closed and opened again at 640x480, it hangs under its icon as well.
    probe->pressKey("Escape");
    ASSERT_TRUE(test::waitUntil([&] { return !probe->isViewable(shown); })) << "a click did not close it";
    probe->click(icon);
    ASSERT_TRUE(test::waitUntil([&] { return (shown = probe->shownUntitledWindow()) != 0; })) << "the panel did not open again";
    EXPECT_TRUE(test::waitUntil([&] { return hangsUnderIcon(shown, {640, 480}); })) << where(shown);
}

} // namespace
} // namespace velora
