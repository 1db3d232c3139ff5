#include "ProgramScene.h"

#include "Application/VeloraApplication.h"
#include "Menu/AskToKeepMenuAppViewModel.h"
#include "Preferences/Preferences.h"
#include "Providers/PreferencesWindowProvider.h"
#include "Providers/ProvidersController.h"
#include "Service/Service.h"
#include "Shell/MainWindowService.h"
#include "account/AboutWindowProvider.h"
#include "kit/Window.h"
#include "kit/WindowController.h"
#include "navigation/MainWindowController.h"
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

void pressKey(QWidget* window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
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
    EXPECT_LE(std::abs(frame.center().x() - area.center().x()), frame.width() - window->width());
    EXPECT_LE(std::abs(frame.center().y() - area.center().y()), frame.height() - window->height());
}

TEST(ProgramScene, PreferencesAndAboutOpenOverTheMainWindowAndCloseOnTheCloseKey)
{
    kit::Window* main = showMainWindow();
    ASSERT_NE(main, nullptr);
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

    preferences()->setCloseMenuApp(false);
    main->performClose();
    EXPECT_FALSE(main->isVisible());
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
    struct Case {
        const char* name;
        std::function<void()> ask;
    };
    const Case cases[] = {
        {"closing the main window", [main] { main->performClose(); }},
        {"quitting", [] { VeloraApplication::instance().userTerminate(nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        showMainWindow();
        preferences()->setCloseMenuApp(std::nullopt);
        preferences()->setShouldAskToKeepMenuApp(true);
        c.ask();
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

        pressKey(dialog, Qt::Key_Escape);
        EXPECT_TRUE(dialog->isVisible()) << "Escape neither answers nor closes";
        // Nor does the window manager's close: only an answer ends the question.
        QCloseEvent close;
        QSpontaneKeyEvent::setSpontaneous(&close);
        QCoreApplication::instance()->notify(dialog, &close);
        EXPECT_FALSE(close.isAccepted());
        EXPECT_EQ(preferences()->closeMenuApp(), std::nullopt);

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
    EXPECT_EQ(scene().terminations, 1);
    preferences()->setCloseMenuApp(std::nullopt);
}

} // namespace
} // namespace velora
