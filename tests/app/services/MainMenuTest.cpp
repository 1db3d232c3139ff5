/*
 * Checks the main menu's titles, which items are enabled or hidden during and after the first
 * launch, and where a chosen item's action arrives. The fixture builds the menu over real
 * preferences and providers, with recording objects in the places of the application and the main
 * window's controller. Preference changes reach the items through bindings on a virtual scheduler,
 * so the tests must let it run before they look. The tests that choose items also need a window
 * that is active.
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
#include "kit/MenuItem.h"
#include "kit/Window.h"
#include "kit/WindowController.h"
#include "rx/TestScheduler.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

namespace velora::test {
namespace {

// Records the quit requests the menu sends; quits nothing.
class RecordingApplication : public QObject {
    Q_OBJECT
public:
    // Q_INVOKABLE makes the method callable by name through the meta-object, which is how an
    // action name such as userTerminate can find it. The sender is kept so a test can check which
    // item asked.
    Q_INVOKABLE void userTerminate(QObject* sender) { senders.append(sender); }
    QList<QObject*> senders;
};

// The main window's controller as far as the menu's route needs it.
class RecordingWindowController : public kit::WindowController {
    Q_OBJECT
public:
    using kit::WindowController::WindowController;
    Q_INVOKABLE void showProfile(QObject*) { actions.append(QStringLiteral("showProfile")); }
    Q_INVOKABLE void showTutorial(QObject*) { actions.append(QStringLiteral("showTutorial")); }
    QStringList actions;
};

class MainMenuTest : public ::testing::Test {
protected:
    // The nib is registered before a test can open the preferences window through the providers.
    MainMenuTest() { PreferencesWindowController::registerNib(); }

    kit::Menu* makeMenu()
    {
        // The application object is passed for both of the last two parameters, so quit requests
        // end up in its senders list.
        kit::Menu* menu = makeMainMenu(controller, providers, &application, &application);
        settle();
        return menu;
    }
    // Bindings deliver on the main scheduler, virtual here.
    void settle() { scheduler->advanceBy(std::chrono::milliseconds(0)); }
    // The items follow only after the scheduler has run, so setting the flag on the preferences
    // alone would leave them in their old state for a check made right after.
    void setIsFirstLaunch(bool first)
    {
        preferences->setIsFirstLaunch(first);
        settle();
    }
    static kit::MenuItem* item(kit::Menu* menu, const char* action)
    {
        // Items carry their action's name as object name, so a test can find them whatever their
        // title. An unknown name gives null, which the callers do not check for.
        return menu->findChild<kit::MenuItem*>(QString::fromLatin1(action));
    }

    // The order of these members matters. The scheduler and its scope come first, so the objects
    // below bind to the virtual scheduler; the directory precedes the preferences stored in it.
    // Destruction runs the other way round, so the scope outlives what was built under it.
    rx::TestSchedulerPtr scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope{scheduler};
    TemporaryXdgDirs dirs;
    std::shared_ptr<UserDefaults> preferences = UserDefaults::create(
        std::make_shared<DefaultsStore>(dirs.root() + QStringLiteral("/defaults.json")), std::make_shared<MemorySecretStore>());
    RecordingApplication application;
    ProvidersController providers{preferences};
    MainMenuController controller{preferences};
};

TEST_F(MainMenuTest, TheFirstFourItemsWaitForTheFirstLaunchToEndAndRateStaysHidden)
{
    ASSERT_TRUE(preferences->isFirstLaunch());
    kit::Menu* menu = makeMenu();
    QStringList titles;
    for (kit::MenuItem* entry : menu->items())
        titles << (entry->isSeparatorItem() ? QStringLiteral("-") : entry->title());
    EXPECT_EQ(titles, (QStringList{"Profile", "Tutorial", "Send Feedback…", "Rate Velora", "-", "Check for Updates…",
                                   "About Velora", "Preferences…", "-", "Quit Velora"}));

    // Named by action, not title: the first list is off during the first launch, the second stays
    // on throughout.
    const std::vector<const char*> gated{"showProfile", "showTutorial", "showFeedbackDialog", "rateUs"};
    const std::vector<const char*> free{"checkForUpdates", "showAboutWindow", "showPreferencesWindow", "userTerminate"};
    // Going back to true shows that the items follow the flag both ways, not just the one change
    // at the end of a first launch.
    for (const bool first : {true, false, true}) {
        setIsFirstLaunch(first);
        for (const char* action : gated)
            EXPECT_EQ(item(menu, action)->isEnabled(), !first) << action << " first launch " << first;
        for (const char* action : free)
            EXPECT_TRUE(item(menu, action)->isEnabled()) << action << " first launch " << first;
        // Hidden and enabled are separate: the rate item follows the flag like its neighbours but
        // is not shown in either state.
        EXPECT_TRUE(item(menu, "rateUs")->isHidden());
    }
}

TEST_F(MainMenuTest, RateIsHiddenAfterTheFirstLaunchToo)
{
    // Set before the menu is built, so this covers the state the items start in, where the test
    // above covers changes to a menu already there.
    preferences->setIsFirstLaunch(false);
    kit::Menu* menu = makeMenu();
    EXPECT_TRUE(item(menu, "rateUs")->isHidden());
    EXPECT_TRUE(item(menu, "rateUs")->isEnabled());
    EXPECT_TRUE(item(menu, "showProfile")->isEnabled());
}

TEST_F(MainMenuTest, ItemsReachTheProvidersTheMainWindowAndTheApplication)
{
    preferences->setIsFirstLaunch(false);
    kit::Menu* menu = makeMenu();
    RecordingWindowController mainWindow(new kit::Window(QRect(100, 100, 400, 300)));
    installMainMenu(*mainWindow.window(), *menu);
    mainWindow.showWindow();
    // Key presses and the route to the main window depend on which window is active. It is made
    // active explicitly and waited for, as showing a window does not activate it at once.
    QApplication::setActiveWindow(mainWindow.window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(mainWindow.window()));

    item(menu, "showPreferencesWindow")->qAction()->trigger();
    ASSERT_TRUE(providers.preferencesWindowProvider().windowController());
    // The preferences window can take the activation when it opens. It is closed and the main
    // window made active again, so that the next actions find the main window's controller.
    providers.preferencesWindowProvider().windowController()->close();
    mainWindow.window()->activateWindow();
    QApplication::setActiveWindow(mainWindow.window());

    item(menu, "showProfile")->qAction()->trigger();
    item(menu, "showTutorial")->qAction()->trigger();
    EXPECT_EQ(mainWindow.actions, (QStringList{"showProfile", "showTutorial"}));

    // The shortcut works through the menu installed in the window, with the menu itself closed.
    QTest::keyClick(mainWindow.window(), Qt::Key_Q, Qt::ControlModifier);
    ASSERT_EQ(application.senders.size(), 1) << "Ctrl+Q sends userTerminate";
    EXPECT_EQ(application.senders.first(), item(menu, "userTerminate"));
    EXPECT_TRUE(mainWindow.window()->isVisible()) << "the menu quits nothing itself";
}

TEST_F(MainMenuTest, F10AndTheMnemonicsOpenTheMenuAndChooseFromTheKeyboard)
{
    preferences->setIsFirstLaunch(false);
    kit::Menu* menu = makeMenu();
    RecordingWindowController mainWindow(new kit::Window(QRect(100, 100, 400, 300)));
    // A text field with the focus is the hard case: it takes typed keys itself, so F10 and Alt+V
    // must reach the menu bar past it.
    auto* search = new QLineEdit(mainWindow.window());
    installMainMenu(*mainWindow.window(), *menu);
    mainWindow.showWindow();
    QApplication::setActiveWindow(mainWindow.window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(mainWindow.window()));
    search->setFocus();
    QMenu* opened = menu->qMenu();

    QTest::keyClick(search, Qt::Key_F10);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(opened)) << "F10 opens the menu bar";
    QTest::keyClick(opened, Qt::Key_Escape);
    // The menu has to be gone before the next key, or Alt+V would go to a menu that is still open.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !opened->isVisible(); }));

    QTest::keyClick(search, Qt::Key_V, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(opened)) << "Alt+V opens the Velora menu";
    EXPECT_EQ(search->text(), "") << "and types nothing";
    // Sent to the open menu, where the plain letter is enough; in the text field it would simply
    // be typed.
    QTest::keyClick(opened, Qt::Key_T);
    EXPECT_EQ(mainWindow.actions, QStringList{"showTutorial"}) << "T chooses Tutorial in the open menu";
    EXPECT_FALSE(opened->isVisible());
    // An ampersand in the action's text marks the mnemonic letter. Each item except the separators
    // needs one to be reachable by a letter, while title() gives the text without it.
    for (kit::MenuItem* entry : menu->items())
        EXPECT_TRUE(entry->isSeparatorItem() || entry->qAction()->text().contains('&')) << entry->title().toStdString();
    EXPECT_EQ(item(menu, "showPreferencesWindow")->title(), "Preferences…") << "titles stay plain";
}

} // namespace
} // namespace velora::test

#include "MainMenuTest.moc"
