#include "ProgramScene.h"

#include "Application/VeloraApplication.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QScreen>
#include <gtest/gtest.h>
#include <qpa/qplatformnativeinterface.h>

namespace velora {
namespace {

using test::preferences;
using test::scene;
using test::showMainWindow;
using test::visibleWindowNamed;

enum class MainFit { Kept, Shrunk, Maximised };

// What the 1200 by 800 main window, at least 1000 by 600, becomes on each screen size.
MainFit expectedMainFit(const QSize& screen)
{
    struct Case {
        QSize screen;
        MainFit main;
    };
    const Case cases[] = {
        {{1920, 1080}, MainFit::Kept},   {{1440, 900}, MainFit::Kept},      {{1366, 768}, MainFit::Shrunk},
        {{1280, 800}, MainFit::Shrunk}, {{1024, 600}, MainFit::Maximised},
    };
    for (const Case& c : cases)
        if (c.screen == screen)
            return c.main;
    ADD_FAILURE() << "no expectation for a screen of " << screen.width() << "x" << screen.height();
    return MainFit::Kept;
}

struct Auxiliary {
    const char* name;
    std::function<void()> open;
    QString windowName;
    QSize size;
};

const std::vector<Auxiliary>& auxiliaryWindows()
{
    static const std::vector<Auxiliary> windows{
        {"preferences", [] { scene().providers->showPreferencesWindow(nullptr); }, QStringLiteral("PreferencesWindow"),
         {360, 64}},
        {"about", [] { scene().providers->showAboutWindow(nullptr); }, QStringLiteral("AboutWindowController"), {320, 360}},
        {"keep dialog",
         [] {
             preferences()->setCloseMenuApp(std::nullopt);
             preferences()->setShouldAskToKeepMenuApp(true);
             VeloraApplication::instance().userTerminate(nullptr);
         },
         QStringLiteral("keepDialog"), {420, 300}},
    };
    return windows;
}

::testing::AssertionResult frameInside(const kit::Window* window, const QRect& area)
{
    const QRect frame = window->frameGeometry();
    if (area.contains(frame))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << window->objectName().toStdString() << "'s frame (" << frame.x() << ","
                                         << frame.y() << " " << frame.width() << "x" << frame.height()
                                         << ") runs out of the free area (" << area.width() << "x" << area.height() << ")";
}

// The offscreen platform's screens, read and replaced as a display change would: screens it no
// longer lists are removed, the others take their new geometry.
QJsonObject screenConfiguration()
{
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    const auto read = reinterpret_cast<QJsonObject (*)(QPlatformNativeInterface*)>(
        native->nativeResourceForIntegration("configuration"));
    return read ? read(native) : QJsonObject();
}

void setScreenConfiguration(const QJsonObject& configuration)
{
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    const auto write = reinterpret_cast<void (*)(const QJsonObject&, QPlatformNativeInterface*)>(
        native->nativeResourceForIntegration("setConfiguration"));
    ASSERT_NE(write, nullptr);
    write(configuration, native);
    // The change arrives as window-system events; what the windows do about it may be posted.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

QJsonObject withScreens(QJsonObject configuration, const QJsonArray& screens)
{
    configuration[QStringLiteral("screens")] = screens;
    return configuration;
}

QJsonObject screenEntry(const QString& name, const QRect& geometry)
{
    return {{"name", name},         {"x", geometry.x()},  {"y", geometry.y()},          {"width", geometry.width()},
            {"height", geometry.height()}, {"logicalDpi", 96}, {"logicalBaseDpi", 96}, {"dpr", 1}};
}

// The run gives one screen of a common size (a ctest per size); every window of the program
// opens with its frame inside that screen's free area.
TEST(WindowFit, EveryWindowOpensInsideTheFreeAreaOfTheScreen)
{
    scene();
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_EQ(QGuiApplication::screens().size(), 1) << "run through ctest, which gives one screen";
    const QRect area = screen->availableGeometry();
    const MainFit fit = expectedMainFit(screen->geometry().size());
    QCursor::setPos(area.center());

    kit::Window* main = showMainWindow();
    ASSERT_NE(main, nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(frameInside(main, area));
    EXPECT_EQ(main->isMaximized(), fit == MainFit::Maximised);
    // A window manager that keeps minimum sizes fits the maximised window too.
    EXPECT_LE(main->minimumHeight() + main->frameGeometry().height() - main->height(), area.height());
    if (fit == MainFit::Kept) {
        EXPECT_EQ(main->size(), QSize(1200, 800));
    }
    if (fit == MainFit::Shrunk) {
        EXPECT_EQ(main->width(), std::min(1200, area.width()));
        EXPECT_EQ(main->frameGeometry().height(), area.height()) << "as tall as the screen allows";
        EXPECT_GE(main->height(), main->minimumHeight());
    }

    for (const Auxiliary& w : auxiliaryWindows()) {
        SCOPED_TRACE(w.name);
        w.open();
        kit::Window* window = visibleWindowNamed(w.windowName);
        ASSERT_NE(window, nullptr);
        QCoreApplication::processEvents();
        EXPECT_TRUE(frameInside(window, area));
        EXPECT_EQ(window->size(), w.size) << "small enough for every screen";
    }
}

// The windows are open when the display changes: a larger screen they were moved to is unplugged,
// then the screen's resolution is lowered through each smaller common size. Every window that
// runs out of the free area it is left with is fitted again; one still inside stays where it was.
TEST(WindowFit, EveryOpenWindowIsFittedAgainWhenTheScreensChange)
{
    scene();
    ASSERT_EQ(QGuiApplication::screens().size(), 1) << "run through ctest, which gives one screen";
    const QJsonObject original = screenConfiguration();
    ASSERT_FALSE(original.isEmpty()) << "the offscreen platform tells its screens";
    const QJsonObject only = original[QStringLiteral("screens")].toArray().first().toObject();
    const QSize size(only[QStringLiteral("width")].toInt(), only[QStringLiteral("height")].toInt());
    QCursor::setPos(QGuiApplication::primaryScreen()->availableGeometry().center());

    std::vector<kit::Window*> windows{showMainWindow()};
    for (const Auxiliary& w : auxiliaryWindows()) {
        if (!visibleWindowNamed(w.windowName))
            w.open();
        windows.push_back(visibleWindowNamed(w.windowName));
    }
    QCoreApplication::processEvents();
    for (kit::Window* window : windows)
        ASSERT_NE(window, nullptr);
    kit::Window* main = windows.front();
    const auto everyWindowInside = [&windows] {
        for (kit::Window* window : windows)
            EXPECT_TRUE(frameInside(window, window->screen()->availableGeometry()));
    };

    std::vector<QPoint> placed;
    for (kit::Window* window : windows)
        placed.push_back(window->pos());
    {
        SCOPED_TRACE("a larger screen unplugged");
        const QRect wide(size.width(), 0, 2560, 1440);
        setScreenConfiguration(withScreens(original, {only, screenEntry(QStringLiteral("wide"), wide)}));
        ASSERT_EQ(QGuiApplication::screens().size(), 2);
        int offset = 0;
        for (kit::Window* window : windows) {
            window->setWindowState(Qt::WindowNoState);
            window->move(wide.left() + 1200 - offset, 500 - offset);
            offset += 100;
        }
        QCoreApplication::processEvents();
        for (kit::Window* window : windows)
            ASSERT_EQ(window->screen()->name(), QStringLiteral("wide")) << window->objectName().toStdString();
        setScreenConfiguration(original);
        ASSERT_EQ(QGuiApplication::screens().size(), 1);
        everyWindowInside();
    }

    // Each lowering starts from where the windows were placed.
    for (std::size_t i = 0; i < windows.size(); ++i)
        windows[i]->move(placed[i]);
    QCoreApplication::processEvents();
    const QSize smaller[] = {{1440, 900}, {1366, 768}, {1280, 800}, {1024, 600}};
    for (const QSize& lowered : smaller) {
        if (lowered.width() > size.width() || lowered.height() > size.height() || lowered == size)
            continue;
        SCOPED_TRACE(std::to_string(lowered.width()) + "x" + std::to_string(lowered.height()));
        std::vector<QRect> before;
        for (kit::Window* window : windows)
            before.push_back(window->frameGeometry());
        setScreenConfiguration(withScreens(original, {screenEntry(QStringLiteral("screen"), QRect(QPoint(0, 0), lowered))}));
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        ASSERT_EQ(area.size(), lowered);
        everyWindowInside();
        for (std::size_t i = 0; i < windows.size(); ++i)
            if (area.contains(before[i])) {
                EXPECT_EQ(windows[i]->frameGeometry(), before[i]) << windows[i]->objectName().toStdString() << " moved";
            }
        EXPECT_EQ(main->isMaximized(), expectedMainFit(lowered) == MainFit::Maximised);
    }
    // The screen the run began with: a minimum lowered for a smaller one comes back as far as
    // this one allows.
    setScreenConfiguration(original);
    const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size()
                       - (main->frameGeometry().size() - main->geometry().size());
    // A window manager grows a maximised window into the larger screen; this platform does so
    // only as the window is maximised.
    if (main->isMaximized()) {
        main->setWindowState(Qt::WindowNoState);
        main->setWindowState(Qt::WindowMaximized);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(main->minimumSize(), QSize(1000, 600).boundedTo(room));
}

// The main window minimised at the bottom right of its screen, then the screen set to a lower
// resolution: it is left alone while minimised (moved while iconic, Qt on X11 brings it back at
// once, as if the user had restored it) and comes back inside the smaller screen.
TEST(WindowFit, AMinimisedWindowIsFittedAsItComesBackNotBefore)
{
    scene();
    const QJsonObject original = screenConfiguration();
    ASSERT_FALSE(original.isEmpty()) << "the offscreen platform tells its screens";
    kit::Window* main = showMainWindow();
    ASSERT_NE(main, nullptr);
    main->setWindowState(Qt::WindowNoState);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    main->move(area.bottomRight() - QPoint(main->frameGeometry().width(), main->frameGeometry().height()) + QPoint(1, 1));
    main->setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    ASSERT_TRUE(main->isMinimized());
    const QRect before = main->geometry();

    const QSize lowered = area.size() * 3 / 4;
    QJsonObject smaller = original[QStringLiteral("screens")].toArray().first().toObject();
    smaller[QStringLiteral("width")] = lowered.width();
    smaller[QStringLiteral("height")] = lowered.height();
    setScreenConfiguration(withScreens(original, {smaller}));
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry().size(), lowered);
    EXPECT_TRUE(main->isMinimized());
    EXPECT_EQ(main->geometry(), before) << "moved while minimised";

    // The user restores it.
    main->setWindowState(Qt::WindowNoState);
    QCoreApplication::processEvents();
    EXPECT_TRUE(frameInside(main, QGuiApplication::primaryScreen()->availableGeometry()));
    setScreenConfiguration(original);
    main->setWindowState(Qt::WindowNoState);
}

} // namespace
} // namespace velora
