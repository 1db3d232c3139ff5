#include "MainWindowFixture.h"

#include "kit/Application.h"
#include "navigation/NavigationController/ReactiveNavigationController.h"
#include "rx/Schedulers.h"
#include "rx/TestScheduler.h"
#include "screens/library/SearchViewController.h"
#include "screens/roll/RollViewController.h"

#include <QAbstractButton>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

using namespace velora;
using namespace std::chrono_literals;

namespace {

// The real main window on the X display; animations run on virtual time.
struct OnScreen : test::MainWindowFixture {
    OnScreen()
    {
        controller->showWindow();
        window().activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window()));
        settle();
    }
    void settle()
    {
        scheduler->advanceBy(1s);
        QCoreApplication::processEvents();
    }
    std::shared_ptr<kit::ViewController> top() const
    {
        return controller->mainViewController()->navigationController()->topViewController();
    }
    rx::TestSchedulerPtr scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope{scheduler};
};

} // namespace

TEST(MainWindowOnX11, TabsTypingBackEscapeAndClose)
{
    OnScreen screen;
    QTest::mouseClick(screen.tabs().buttons()[1], Qt::LeftButton);
    screen.settle();
    EXPECT_NE(dynamic_cast<RollViewController*>(screen.top().get()), nullptr);
    EXPECT_EQ(screen.tabs().buttons()[1]->contentColor(), QColor(0x4A, 0x4A, 0x67));

    QTest::mouseClick(&screen.editor(), Qt::LeftButton);
    QTest::keyClicks(&screen.editor(), "sea");
    screen.settle();
    EXPECT_NE(dynamic_cast<SearchViewController*>(screen.top().get()), nullptr);
    auto* back = screen.window().findChild<QAbstractButton*>("backButton");
    ASSERT_TRUE(back->isVisible()) << "the back button faded in";
    QTest::mouseClick(back, Qt::LeftButton);
    screen.settle();
    EXPECT_NE(dynamic_cast<RollViewController*>(screen.top().get()), nullptr);
    EXPECT_EQ(screen.field().stringValue(), "") << "no search is left";

    screen.router->moveNext().onNext(Route::collection("c"));
    screen.settle();
    screen.window().setFocus();
    QTest::keyClick(&screen.window(), Qt::Key_Escape);
    screen.settle();
    EXPECT_EQ(screen.routes.back(), Route::roll());

    screen.window().performClose();
    screen.settle();
    EXPECT_TRUE(screen.window().isVisible()) << "the keep question comes first";
    EXPECT_EQ(screen.routes.back(), Route::askToKeepMenuApp());
    EXPECT_NE(screen.controller->mainViewController()->modalViewController(), nullptr);
}

TEST(MainWindowOnX11, ACloseHidesTheWindowAndKeepsItsNativeWindowForItsReturn)
{
    // A native window made again after the web pages' composition has been used repaints
    // nothing that another window uncovers; the window that comes back is the same one.
    OnScreen screen;
    const WId native = screen.window().winId();
    screen.controller->close();
    screen.settle();
    EXPECT_FALSE(screen.window().isVisible());
    ASSERT_NE(screen.window().windowHandle(), nullptr);
    EXPECT_NE(screen.window().windowHandle()->handle(), nullptr) << "the close destroyed the native window";

    screen.controller->showWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&screen.window()));
    screen.settle();
    EXPECT_EQ(screen.window().winId(), native);
}

namespace {

void screenshot(const QString& name)
{
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    QDir().mkpath(QStringLiteral("screenshots"));
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("screenshots/%1.png").arg(name));
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 1280, 800).save(path));
    std::printf("screenshot: %s\n", qPrintable(path));
}

} // namespace

TEST(MainWindowOnX11, Screenshots)
{
    OnScreen screen;
    screenshot(QStringLiteral("main-explore"));
    QTest::mouseClick(screen.tabs().buttons()[1], Qt::LeftButton);
    screen.scheduler->advanceBy(120ms);
    screenshot(QStringLiteral("main-roll-sliding"));
    screen.settle();
    QTest::mouseClick(&screen.editor(), Qt::LeftButton);
    QTest::keyClicks(&screen.editor(), "sea");
    screen.settle();
    screen.reachability->setReachable(false);
    screen.settle();
    screenshot(QStringLiteral("main-search-offline"));
}
