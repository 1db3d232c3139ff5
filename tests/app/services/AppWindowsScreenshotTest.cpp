/*
 * Builds the main window with its menu and the preferences window as on a first launch, then saves
 * a picture of the whole screen. Bindings run on a virtual scheduler while the windows are real,
 * so the test both advances that scheduler and waits in real time. It checks that the windows
 * appear and the file is written, not what the picture shows.
 */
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
#include "support/TestSupport.h"

#include <QDir>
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
    // The scope comes before the objects that bind to the main scheduler, so they use the virtual
    // one.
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
    // Placed to the right of the main window, which ends at x = 560, so that neither covers the
    // other.
    preferencesWindow->move(620, 80);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preferencesWindow));
    // Delivers the bindings that are due, so the picture shows their values.
    scheduler->advanceBy(std::chrono::milliseconds(0));

    mainWindow.activateWindow();
    auto* bar = mainWindow.findChild<QMenuBar*>();
    ASSERT_TRUE(bar);
    // Making the menu's action active opens the menu without a blocking call such as exec(), which
    // would hold the test here.
    bar->setActiveAction(menu->qMenu()->menuAction());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu->qMenu()));
    // Real time, not the virtual clock: the event loop gets 200 ms to finish painting before the
    // screen is read.
    QTest::qWait(200);

    // Window 0 stands for the whole screen, so both windows and the open menu get into one
    // picture.
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    ASSERT_TRUE(shot.save(QDir::current().filePath(QStringLiteral("app-windows.png"))));
    menu->qMenu()->close();
}

} // namespace
} // namespace velora::test
