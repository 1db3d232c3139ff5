#include "MainWindowFixture.h"

#include "Application/VeloraApplication.h"
#include "Menu/AskToKeepMenuAppViewModel.h"
#include "Menu/MenuViewModel.h"
#include "Preferences/PreferencesWindowController.h"
#include "foundation/DefaultsStore.h"
#include "foundation/SecretStore.h"
#include "Shell/MainWindowService.h"
#include "Tolvek/DockTile.h"
#include "kit/Application.h"
#include "kit/Nib.h"
#include "navigation/NavigationController/ReactiveNavigationController.h"
#include "rx/Schedulers.h"
#include "rx/TestScheduler.h"
#include "screens/library/SearchViewController.h"
#include "screens/roll/RollViewController.h"
#include "support/FakeQueuePlayer.h"
#include "support/Openbox.h"
#include "support/TestSupport.h"
#include "support/X11Probe.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QPointer>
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

// Openbox over the display, for what needs a window manager: activation, close buttons, keys.
class MainWindowUnderOpenbox : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::Openbox::isInstalled())
            GTEST_SKIP() << "needs openbox";
        ASSERT_TRUE(probe.isOpen());
        // A manager of an earlier test on this display leaves its check window's id on the root.
        probe.setProperty32("_NET_SUPPORTING_WM_CHECK", 0, false);
        manager = std::make_unique<test::Openbox>(QString(), [this] { return probe.property("_NET_SUPPORTING_WM_CHECK") != 0; });
        ASSERT_TRUE(manager->isRunning()) << "openbox never took over";
    }
    // The user clicks into `window`: the window manager's active window, and Qt's.
    [[nodiscard]] bool clickInto(const QWidget& window)
    {
        const auto id = static_cast<unsigned long>(window.winId());
        probe.activate(id);
        return test::waitUntil([&] { return probe.property("_NET_ACTIVE_WINDOW") == id; }) &&
               test::waitUntil([&] { return QApplication::activeWindow() == &window; });
    }
    test::X11Probe probe;
    std::unique_ptr<test::Openbox> manager;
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

// Under a window manager, the main window minimised: the tray panel's "Open Velora" brings it
// back, no longer iconic, and the window manager makes it the active window.
TEST_F(MainWindowUnderOpenbox, OpenVeloraBringsTheMinimisedWindowBackAndActive)
{

    // The program's service over this window, told to bring it back as the panel tells it.
    test::MainWindowFixture fixture;
    std::weak_ptr<MainWindowController> made = fixture.controller;
    kit::NibRegistry::shared().registerScene(QStringLiteral("Main"), QStringLiteral("Main"),
                                             [made]() -> std::shared_ptr<QObject> { return made.lock(); });
    DockTile dockTile([](int, bool) {});
    MainWindowService::Environment shell;
    shell.preferences = fixture.preferences;
    shell.router = [router = fixture.router] { return router; };
    shell.application = &VeloraApplication::instance();
    shell.dockTile = &dockTile;
    shell.applyDockIcon = [](bool) {};
    shell.mainScheduler = rx::Schedulers::main();
    shell.activate = [] { kit::Application::shared().activate(); };
    const auto service = MainWindowService::create(std::move(shell));
    service->applicationDidFinishLaunching();
    const auto window = static_cast<unsigned long>(fixture.window().winId());
    ASSERT_TRUE(test::waitUntil([&] { return probe.wmState(window) == 1 && probe.property("_NET_ACTIVE_WINDOW") == window; }))
        << "the main window did not show active";
    // Asked before its window was mapped, Qt activates it once it sees the map, which would bring
    // it back from a minimise sent sooner.
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == &fixture.window(); }))
        << "Qt never saw the main window active";
    probe.iconify(window);
    ASSERT_TRUE(test::waitUntil([&] { return probe.wmState(window) == 3; })) << "openbox did not minimise the window";
    // The user works in another program, then opens Velora from the tray a second later.
    const unsigned long other = probe.openWindow(QStringLiteral("Another program"));
    ASSERT_NE(other, 0UL) << "openbox did not take in the other program's window";
    probe.activate(other);
    probe.click(other);
    ASSERT_TRUE(test::waitUntil([&] { return probe.property("_NET_ACTIVE_WINDOW") == other; }))
        << "the other program never became active";
    QTest::qWait(1000);

    MenuViewModel menu(std::make_shared<test::FakeQueuePlayer>(), fixture.router, fixture.tracker);
    menu.openApp().onNext({});
    EXPECT_TRUE(test::waitUntil([&] { return probe.wmState(window) == 1; }))
        << "the window stays minimised, WM_STATE " << probe.wmState(window);
    EXPECT_TRUE(test::waitUntil([&] { return probe.property("_NET_ACTIVE_WINDOW") == window; }))
        << "the active window is " << probe.property("_NET_ACTIVE_WINDOW") << ", not " << window;
    fixture.window().hide();
}

// Under a window manager, the close asks whether to keep the program running, and the question's
// title bar close button, or Escape, dismisses it as a cancel: the main window stays as it was,
// and nothing is stored or ended.
TEST_F(MainWindowUnderOpenbox, TheQuestionsCloseButtonAndEscapeCancelIt)
{
    test::MainWindowFixture fixture;
    int terminations = 0;
    AskToKeepMenuAppViewModel::setDefaultServices({fixture.preferences, fixture.router, [&] { ++terminations; }});
    fixture.controller->showWindow();
    const auto main = static_cast<unsigned long>(fixture.window().winId());
    ASSERT_TRUE(test::waitUntil([&] { return probe.wmState(main) == 1; })) << "the main window did not show";
    ASSERT_EQ(fixture.routes.back(), Route::explore());

    for (const char* way : {"the close button", "Escape"}) {
        SCOPED_TRACE(way);
        probe.close(main);
        // The question's window goes once it is dismissed: held weakly.
        QPointer<kit::Window> dialog;
        ASSERT_TRUE(test::waitUntil([&] {
            dialog = fixture.window().findChild<kit::Window*>(QStringLiteral("keepDialog"));
            return dialog && dialog->isVisible() && probe.wmState(static_cast<unsigned long>(dialog->winId())) == 1;
        })) << "no question";
        const auto question = static_cast<unsigned long>(dialog->winId());
        if (QLatin1String(way) == QLatin1String("Escape")) {
            ASSERT_TRUE(clickInto(*dialog));
            probe.pressKey("Escape");
        } else {
            probe.close(question);
        }
        EXPECT_TRUE(test::waitUntil([&] { return probe.wmState(question) != 1 && (!dialog || !dialog->isVisible()); }))
            << "the question stays, WM_STATE " << probe.wmState(question);
        EXPECT_EQ(probe.wmState(main), 1);
        EXPECT_EQ(fixture.routes.back(), Route::explore());
        EXPECT_EQ(fixture.controller->mainViewController()->modalViewController(), nullptr);
        EXPECT_EQ(fixture.preferences->closeMenuApp(), std::nullopt);
        EXPECT_EQ(terminations, 0);
    }
    AskToKeepMenuAppViewModel::setDefaultServices({});
    fixture.window().hide();
}

// Under a window manager, the preferences window, whose only content is settings, closes on Escape
// as on its title bar's close button, each time it is opened again.
TEST_F(MainWindowUnderOpenbox, PreferencesClosesOnEscapeAsOnItsCloseButton)
{
    test::TemporaryXdgDirs dirs;
    const auto preferences = UserDefaults::create(
        std::make_shared<DefaultsStore>(dirs.root() + QStringLiteral("/defaults.json")), std::make_shared<MemorySecretStore>());
    PreferencesWindowController::registerNib();
    PreferencesWindowController controller(preferences);

    for (const char* way : {"Escape", "the close button"}) {
        SCOPED_TRACE(way);
        controller.showWindow();
        const auto window = static_cast<unsigned long>(controller.window()->winId());
        ASSERT_TRUE(test::waitUntil([&] { return probe.wmState(window) == 1; })) << "the window did not show";
        ASSERT_TRUE(clickInto(*controller.window())) << "the window is not active";
        if (QLatin1String(way) == QLatin1String("Escape"))
            probe.pressKey("Escape");
        else
            probe.close(window);
        EXPECT_TRUE(test::waitUntil([&] { return !controller.window()->isVisible() && probe.wmState(window) != 1; }))
            << "still shown, WM_STATE " << probe.wmState(window);
    }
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
