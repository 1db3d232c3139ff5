#include "ProgramScene.h"

#include "Application/VeloraApplication.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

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

::testing::AssertionResult frameInside(const kit::Window* window, const QRect& area)
{
    const QRect frame = window->frameGeometry();
    if (area.contains(frame))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << window->objectName().toStdString() << "'s frame (" << frame.x() << ","
                                         << frame.y() << " " << frame.width() << "x" << frame.height()
                                         << ") runs out of the free area (" << area.width() << "x" << area.height() << ")";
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

    struct Auxiliary {
        const char* name;
        std::function<void()> open;
        QString windowName;
        QSize size;
    };
    const Auxiliary windows[] = {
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
    for (const Auxiliary& w : windows) {
        SCOPED_TRACE(w.name);
        w.open();
        kit::Window* window = visibleWindowNamed(w.windowName);
        ASSERT_NE(window, nullptr);
        QCoreApplication::processEvents();
        EXPECT_TRUE(frameInside(window, area));
        EXPECT_EQ(window->size(), w.size) << "small enough for every screen";
    }
}

} // namespace
} // namespace velora
