#include "Menu/MainMenu.h"
#include "Menu/MainMenuController.h"

#include "Preferences/PreferencesWindowController.h"
#include "Preferences/UserDefaults.h"
#include "Providers/PreferencesWindowProvider.h"
#include "Providers/ProvidersController.h"
#include "foundation/DefaultsStore.h"
#include "foundation/SecretStore.h"
#include "kit/Menu.h"
#include "kit/Window.h"
#include "kit/WindowController.h"
#include "rx/TestScheduler.h"
#include "support/Openbox.h"
#include "support/TestSupport.h"
#include "support/X11Probe.h"

#include <QDir>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace velora::test {
namespace {

// On the first launch: the main window with its menu open, and the preferences window beside
// it; the picture is saved for a person to look at.
TEST(AppWindowsScreenshot, FirstLaunchMenuAndPreferences)
{
    const auto scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope(scheduler);
    TemporaryXdgDirs dirs;
    const auto preferences = UserDefaults::create(
        std::make_shared<DefaultsStore>(dirs.root() + QStringLiteral("/defaults.json")), std::make_shared<MemorySecretStore>());
    PreferencesWindowController::registerNib();
    QObject application;
    ProvidersController providers(preferences);
    MainMenuController controller(preferences);
    kit::Menu* menu = makeMainMenu(controller, providers, &application, &application);

    kit::Window mainWindow(QRect(40, 60, 520, 360));
    mainWindow.setWindowTitle(QStringLiteral("Velora"));
    auto* content = new QLabel(QStringLiteral("Main window"));
    content->setAlignment(Qt::AlignCenter);
    mainWindow.setContentView(content);
    installMainMenu(mainWindow, *menu);
    mainWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));

    providers.showPreferencesWindow(nullptr);
    kit::Window* preferencesWindow = providers.preferencesWindowProvider().windowController()->window();
    preferencesWindow->move(620, 80);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preferencesWindow));
    scheduler->advanceBy(std::chrono::milliseconds(0));

    mainWindow.activateWindow();
    auto* bar = mainWindow.findChild<QMenuBar*>();
    ASSERT_TRUE(bar);
    bar->setActiveAction(menu->qMenu()->menuAction());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu->qMenu()));
    QTest::qWait(200);

    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    ASSERT_TRUE(shot.save(QDir::current().filePath(QStringLiteral("app-windows.png"))));
    menu->qMenu()->close();
}

// Under a window manager, the preferences window, whose only content is settings, closes on Escape
// as on its title bar's close button, each time it is opened again.
TEST(PreferencesOnX11, EscapeClosesItAsTheCloseButtonDoes)
{
    if (!Openbox::isInstalled())
        GTEST_SKIP() << "needs openbox";
    X11Probe probe;
    ASSERT_TRUE(probe.isOpen());
    const Openbox manager({}, [&] { return probe.property("_NET_SUPPORTING_WM_CHECK") != 0; });
    ASSERT_TRUE(manager.isRunning()) << "openbox never took over";
    TemporaryXdgDirs dirs;
    const auto preferences = UserDefaults::create(
        std::make_shared<DefaultsStore>(dirs.root() + QStringLiteral("/defaults.json")), std::make_shared<MemorySecretStore>());
    PreferencesWindowController::registerNib();
    PreferencesWindowController controller(preferences);

    for (const char* way : {"Escape", "the close button"}) {
        SCOPED_TRACE(way);
        controller.showWindow();
        const auto window = static_cast<unsigned long>(controller.window()->winId());
        ASSERT_TRUE(waitUntil([&] { return probe.wmState(window) == 1; })) << "the window did not show";
        // The user clicks into it.
        probe.activate(window);
        ASSERT_TRUE(waitUntil([&] { return probe.property("_NET_ACTIVE_WINDOW") == window; })) << "the window is not active";
        ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == controller.window(); }));
        if (QLatin1String(way) == QLatin1String("Escape"))
            probe.pressKey("Escape");
        else
            probe.close(window);
        EXPECT_TRUE(waitUntil([&] { return !controller.window()->isVisible() && probe.wmState(window) != 1; }))
            << "still shown, WM_STATE " << probe.wmState(window);
    }
}

} // namespace
} // namespace velora::test
