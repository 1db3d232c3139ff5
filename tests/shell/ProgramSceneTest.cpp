/*
 * Drives the shell's windows inside the test process: each test acts through the program's own
 * services and windows, then reads back windows, preferences, routes or menu items. The tests
 * share one scene, made on first use, and one main window, so what a test leaves behind reaches
 * the next. Those that store a close answer unset it before they end, and the test of the opening
 * place has to run first, while no main window exists.
 */
#include "ProgramScene.h"

#include "Application/VeloraApplication.h"
#include "Menu/AskToKeepMenuAppViewModel.h"
#include "Menu/MainMenuController.h"
#include "Preferences/Preferences.h"
#include "Providers/PreferencesWindowProvider.h"
#include "Providers/ProvidersController.h"
#include "Service/Service.h"
#include "Shell/MainWindowService.h"
#include "account/AboutWindowProvider.h"
#include "account/WebViewController.h"
#include "account/WebViewModelProtocol.h"
#include "kit/MenuItem.h"
#include "kit/Window.h"
#include "kit/WindowController.h"
#include "navigation/MainWindowController.h"
#include "navigation/MainViewController.h"
#include "navigation/RouterProtocol.h"
#include "resources/Resources.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace velora {
namespace {

using test::mainWindow;
using test::preferences;
using test::scene;
using test::showMainWindow;
using test::visibleWindowNamed;

// One way a user takes, by its name.
struct Way {
    const char* name;
    std::function<void()> act;
};

// The two that ask whether to keep running: the main window's close button and the quit command.
std::vector<Way> closeWays(kit::Window* main)
{
    // Callers look for the dialog right after calling one of these, so the question has to open
    // without holding the caller. The close button's action keeps a bare pointer to the window,
    // which must outlive the returned list.
    return {{"the close button", [main] { main->performClose(); }},
            {"the quit command", [] { VeloraApplication::instance().userTerminate(nullptr); }}};
}

void pressKey(QWidget* window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // A window remembers which child has the focus, or will have it once active, so the key
    // reaches the right widget even if the window was never activated. With no such child the
    // window itself takes it.
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    QTest::keyClick(target, Qt::Key(key), modifiers);
}

TEST(ProgramScene, TheMainWindowOpensCentredOnTheScreenThatHoldsThePointer)
{
    scene();
    ASSERT_EQ(QGuiApplication::screens().size(), 2) << "run through ctest, which gives two screens";
    ASSERT_EQ(mainWindow(), nullptr) << "the first show of the process";
    QScreen* right = QGuiApplication::screens().at(1);
    QCursor::setPos(right->geometry().center());

    kit::Window* window = showMainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->screen(), right);
    // Placed by its frame before the decorations were known: off by their size at most.
    const QRect area = right->availableGeometry();
    const QRect frame = window->frameGeometry();
    EXPECT_TRUE(area.contains(frame));
    // The frame counts the decorations and width() does not, so the difference is what they add: a
    // frame 1004 wide round a window 1000 wide may be 4 off centre. Without decorations the
    // allowance is 0 and the centres must match.
    EXPECT_LE(std::abs(frame.center().x() - area.center().x()), frame.width() - window->width());
    EXPECT_LE(std::abs(frame.center().y() - area.center().y()), frame.height() - window->height());
}

TEST(ProgramScene, PreferencesAndAboutOpenOverTheMainWindowAndCloseOnTheCloseKey)
{
    kit::Window* main = showMainWindow();
    ASSERT_NE(main, nullptr);
    // Moved off the screen's centre, so that a window centred on the screen instead of on this one
    // fails the centre check.
    main->move(main->pos() + QPoint(-70, 30));
    struct Case {
        const char* name;
        void (ProvidersController::*show)(QObject*);
        QString windowName;
    };
    const Case cases[] = {
        {"preferences", &ProvidersController::showPreferencesWindow, QStringLiteral("PreferencesWindow")},
        {"about", &ProvidersController::showAboutWindow, QStringLiteral("AboutWindowController")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (scene().providers->*c.show)(nullptr);
        kit::Window* window = visibleWindowNamed(c.windowName);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->geometry().center(), main->geometry().center());
        // windowHandle() is null until the native window is made. The transient parent set on it
        // is what lets a window manager keep this window over the main one.
        ASSERT_NE(window->windowHandle(), nullptr);
        EXPECT_EQ(window->windowHandle()->transientParent(), main->windowHandle());

        pressKey(window, Qt::Key_W, Qt::ControlModifier);
        EXPECT_FALSE(window->isVisible());
        EXPECT_TRUE(main->isVisible());
    }
}

TEST(ProgramScene, PreferencesAndAboutStayOpenWhileTheMainWindowIsHidden)
{
    kit::Window* main = showMainWindow();
    scene().providers->showPreferencesWindow(nullptr);
    scene().providers->showAboutWindow(nullptr);
    kit::WindowController* preferencesController = scene().providers->preferencesWindowProvider().windowController();
    kit::WindowController* aboutController = scene().providers->aboutWindowProvider().windowController();
    ASSERT_TRUE(preferencesController && aboutController);

    // A stored false means keep running, so the close hides the main window without asking first.
    preferences()->setCloseMenuApp(false);
    main->performClose();
    EXPECT_FALSE(main->isVisible());
    // An object given to deleteLater() goes only when this event is delivered. Delivering it here
    // keeps the comparisons below from passing on a controller that is merely waiting to be
    // deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(scene().providers->preferencesWindowProvider().windowController(), preferencesController);
    EXPECT_EQ(scene().providers->aboutWindowProvider().windowController(), aboutController);
    EXPECT_TRUE(visibleWindowNamed(QStringLiteral("PreferencesWindow")));
    EXPECT_TRUE(visibleWindowNamed(QStringLiteral("AboutWindowController")));

    preferencesController->close();
    aboutController->close();
    preferences()->setCloseMenuApp(std::nullopt);
    showMainWindow();
}

// The question comes on the first close of the main window and on the first quit.
TEST(ProgramScene, TheKeepDialogIsAWindowOfItsOwnOverTheMainWindow)
{
    kit::Window* main = showMainWindow();
    for (const Way& c : closeWays(main)) {
        SCOPED_TRACE(c.name);
        showMainWindow();
        // Unset, not false: Return at the end of the pass before stored false, and with an answer
        // stored no question comes.
        preferences()->setCloseMenuApp(std::nullopt);
        preferences()->setShouldAskToKeepMenuApp(true);
        c.act();
        kit::Window* dialog = visibleWindowNamed(QStringLiteral("keepDialog"));
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isWindow());
        EXPECT_TRUE(dialog->autoFillBackground());
        EXPECT_TRUE(dialog->isOpaque());
        EXPECT_EQ(dialog->size(), QSize(420, 300));
        EXPECT_EQ(dialog->geometry().center(), main->geometry().center());
        ASSERT_NE(dialog->windowHandle(), nullptr);
        EXPECT_EQ(dialog->windowHandle()->transientParent(), main->windowHandle());
        EXPECT_TRUE(main->isVisible());

        auto* accept = dialog->findChild<QAbstractButton*>(QStringLiteral("acceptButton"));
        auto* decline = dialog->findChild<QAbstractButton*>(QStringLiteral("declineButton"));
        ASSERT_TRUE(accept && decline);
        EXPECT_EQ(dialog->focusWidget(), accept) << "the default answer";
        EXPECT_TRUE(decline->focusPolicy() & Qt::TabFocus);

        // Escape and the window manager's close cancel the question: the main window stays and
        // nothing is stored; the next close asks again.
        const Way cancels[] = {
            {"Escape", [&dialog] { pressKey(dialog, Qt::Key_Escape); }},
            {"the close button",
             [&dialog] {
                 // A window manager's close arrives as a spontaneous event, unlike the one
                 // QWidget::close() sends. It goes straight to notify() because sendEvent() would
                 // clear the flag just set.
                 QCloseEvent close;
                 QSpontaneKeyEvent::setSpontaneous(&close);
                 QCoreApplication::instance()->notify(dialog, &close);
             }},
        };
        // Each pass opens three questions: Escape cancels the first, the close event the second,
        // and the third stays open for Return. The cancels hold dialog by reference, so each acts
        // on the window found after the latest c.act(), not on the one already dismissed.
        for (const Way& cancel : cancels) {
            cancel.act();
            EXPECT_FALSE(dialog->isVisible()) << cancel.name << " cancels";
            EXPECT_TRUE(main->isVisible());
            EXPECT_EQ(preferences()->closeMenuApp(), std::nullopt);
            c.act();
            dialog = visibleWindowNamed(QStringLiteral("keepDialog"));
            ASSERT_NE(dialog, nullptr);
        }

        pressKey(dialog, Qt::Key_Return);
        EXPECT_EQ(preferences()->closeMenuApp(), std::optional<bool>(false));
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_FALSE(main->isVisible()) << "kept running in the tray";
        EXPECT_EQ(scene().terminations, 0);
    }

    // The other answer, by keyboard: Space on the focused button.
    showMainWindow();
    preferences()->setCloseMenuApp(std::nullopt);
    VeloraApplication::instance().userTerminate(nullptr);
    kit::Window* dialog = visibleWindowNamed(QStringLiteral("keepDialog"));
    ASSERT_NE(dialog, nullptr);
    auto* decline = dialog->findChild<QAbstractButton*>(QStringLiteral("declineButton"));
    decline->setFocus();
    QTest::keyClick(decline, Qt::Key_Space);
    EXPECT_EQ(preferences()->closeMenuApp(), std::optional<bool>(true));
    // The scene's callback counts instead of quitting, so the test process lives on. The count is
    // never reset: 1 holds here only while no test run earlier declines.
    EXPECT_EQ(scene().terminations, 1);
    preferences()->setCloseMenuApp(std::nullopt);
}

// The items of the main menu that wait for the first launch to end, those enabled.
QStringList enabledAccountItems()
{
    QCoreApplication::processEvents();
    const auto* menu = scene().owner.findChild<MainMenuController*>();
    QStringList enabled;
    // An item already deleted reads as null and is left out. The order here is the order of the
    // result, which the last test compares exactly.
    for (const QPointer<kit::MenuItem>& item : {menu->showProfileMenuItem, menu->showTutorialMenuItem, menu->showFeedbackMenuItem})
        if (item && item->isEnabled())
            enabled << item->title();
    return enabled;
}

// Gives null when no page lies over the content. The main window's controller has to exist, so
// call this after showMainWindow().
std::shared_ptr<kit::ViewController> pageOverTheContent()
{
    return MainWindowService::instance()->windowController()->mainViewController()->modalViewController();
}

// On the first launch's welcome page the user closes the window, by its close button or the quit
// command, and the program keeps running in the tray (asked now, or answered so before). Brought
// back by a second launch or the tray's "Open Velora", the window shows that same page, and the
// first launch is still on: Profile, Tutorial and Send Feedback wait for its end, as they did.
// The page's Start ends it, and they are enabled.
TEST(ProgramScene, AWindowClosedOnTheWelcomePageComesBackOnItWhileTheFirstLaunchIsOn)
{
    kit::Window* main = showMainWindow();
    const auto router = Service::shared().router();
    // The subscription below writes here by reference. The bag is declared later and so destroyed
    // first, which ends the subscription while this variable still exists.
    Route top;
    rx::DisposeBag bag;
    router->lastStackRoute().subscribe([&](const Route& route) { top = route; }).disposed(bag);
    preferences()->setIsFirstLaunch(true);
    router->moveNext().onNext(Route::tutorial());
    const auto welcome = std::dynamic_pointer_cast<WebViewController>(pageOverTheContent());
    ASSERT_NE(welcome, nullptr);
    ASSERT_EQ(enabledAccountItems(), QStringList());

    const Way returns[] = {
        {"a second launch", [] { MainWindowService::instance()->applicationShouldHandleReopen(false); }},
        {"Open Velora", [] { VeloraApplication::instance().launchingSubject.onNext(nullptr); }},
    };
    // Two closes, two stored states and two returns make eight passes over one page. It is not
    // opened again in between, so each pass relies on the one before having brought it back.
    for (const Way& close : closeWays(main))
        for (const std::optional<bool> answer : {std::optional<bool>(), std::optional<bool>(false)})
            for (const Way& back : returns) {
                // An optional that holds false still tests as true, so this prints "false" where
                // an answer is stored and "unset" where none is.
                SCOPED_TRACE(testing::Message() << close.name << ", closeMenuApp " << (answer ? "false" : "unset") << ", "
                                                << back.name);
                preferences()->setCloseMenuApp(answer);
                preferences()->setShouldAskToKeepMenuApp(true);
                close.act();
                if (kit::Window* dialog = visibleWindowNamed(QStringLiteral("keepDialog"))) {
                    EXPECT_FALSE(answer) << "asked again";
                    EXPECT_EQ(welcome->view()->isVisible(), true) << "the page stays under the question";
                    pressKey(dialog, Qt::Key_Return);
                }
                ASSERT_TRUE(test::waitUntil([main] { return !main->isVisible(); })) << "kept running in the tray";
                back.act();
                ASSERT_TRUE(test::waitUntil([main] { return main->isVisible(); }));
                EXPECT_EQ(top, Route::tutorial());
                // Comparing the shared pointers compares the objects, so a new page made for the
                // same route would fail here.
                EXPECT_EQ(pageOverTheContent(), welcome) << "the same page, as it was";
                EXPECT_TRUE(welcome->view()->isVisible());
                EXPECT_TRUE(preferences()->isFirstLaunch());
                EXPECT_EQ(enabledAccountItems(), QStringList()) << "while the welcome page shows";
            }

    // Start, on the page.
    welcome->viewModel()->actions().onNext(WebViewAction::receive({{"body", QVariantMap{{"type", "windowClose"}}}}));
    // The flag, the route and the page are read with no event processing after the message, so
    // windowClose has to be handled within the onNext() call. Only the menu gets a round of
    // events, inside enabledAccountItems().
    EXPECT_FALSE(preferences()->isFirstLaunch());
    EXPECT_EQ(top, Route::explore());
    EXPECT_EQ(pageOverTheContent(), nullptr);
    EXPECT_EQ(enabledAccountItems(), (QStringList{QStringLiteral("Profile"), QStringLiteral("Tutorial"),
                                                  QStringLiteral("Send Feedback…")}));
    preferences()->setCloseMenuApp(std::nullopt);
}

} // namespace
} // namespace velora
