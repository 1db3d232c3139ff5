/*
 * Checks how the window providers make, keep and drop the controllers of their windows. A provider
 * made in code keeps its controller when the window closes, while one woken from an interface
 * drops it and also closes its window when the main window hides. Dropped controllers are deleted
 * through Qt's event queue, so the tests call flushDeletes() before checking that an object is
 * gone. The about window and the update message are reached through the same providers controller.
 */
#include "Providers/PreferencesWindowProvider.h"
#include "Service/Service.h"
#include "Providers/ProvidersController.h"
#include "Providers/WindowProvider.h"

#include "Mivakit/QDUpdater.h"
#include "Preferences/PreferencesWindowController.h"
#include "Preferences/UserDefaults.h"
#include "account/AboutWindowController.h"
#include "account/AboutWindowProvider.h"
#include "foundation/DefaultsStore.h"
#include "foundation/SecretStore.h"
#include "kit/Window.h"
#include "rx/BehaviorSubject.h"
#include "rx/TestScheduler.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QMessageBox>
#include <gtest/gtest.h>

namespace velora::test {
namespace {

int visibleWindowsNamed(const QString& name)
{
    int count = 0;
    // The list also holds top-level widgets that are hidden, hence the visibility test. Each match
    // adds true, which counts as 1.
    for (QWidget* widget : QApplication::topLevelWidgets())
        count += widget->objectName() == name && widget->isVisible();
    return count;
}

class WindowProvidersTest : public ::testing::Test {
protected:
    // The interfaces are registered before a test shows the first window, as the controllers load
    // them by name.
    WindowProvidersTest()
    {
        PreferencesWindowController::registerNib();
        AboutWindowController::registerNib();
    }
    // Lets the controllers that closing windows dropped go.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // The preferences window's bindings deliver on it, inside the test.
    rx::TestSchedulerPtr scheduler = rx::TestScheduler::create();
    // In place before the providers are built and removed after they are destroyed, since members
    // are destroyed in reverse order.
    rx::TestSchedulerScope scope{scheduler};
    TemporaryXdgDirs dirs;
    std::shared_ptr<UserDefaults> preferences = UserDefaults::create(
        std::make_shared<DefaultsStore>(dirs.root() + QStringLiteral("/defaults.json")), std::make_shared<MemorySecretStore>());
    ProvidersController providers{preferences};
};

TEST_F(WindowProvidersTest, PreferencesChosenTwiceShowOneWindowMadeOnceAndClosingKeepsIt)
{
    providers.showPreferencesWindow(nullptr);
    kit::WindowController* first = providers.preferencesWindowProvider().windowController();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->windowNibName(), "PreferencesWindow");
    providers.showPreferencesWindow(nullptr);
    EXPECT_EQ(providers.preferencesWindowProvider().windowController(), first);
    EXPECT_EQ(visibleWindowsNamed("PreferencesWindow"), 1);

    first->window()->performClose();
    // Had closing queued the controller for deletion, it would be deleted here, before the
    // provider is asked for it again.
    flushDeletes();
    EXPECT_EQ(visibleWindowsNamed("PreferencesWindow"), 0);
    providers.showPreferencesWindow(nullptr);
    EXPECT_EQ(providers.preferencesWindowProvider().windowController(), first) << "a provider made in code keeps it";
    EXPECT_EQ(visibleWindowsNamed("PreferencesWindow"), 1);
    first->close();
}

TEST_F(WindowProvidersTest, AboutAndCheckForUpdatesAnswerFromTheController)
{
    // The about window made by its provider sends its events to the container's tracker.
    Service::shared();
    providers.showAboutWindow(nullptr);
    EXPECT_EQ(visibleWindowsNamed("AboutWindowController"), 1);
    // Closed so that the window does not stay on screen for the tests that follow.
    providers.aboutWindowProvider().windowController()->close();

    EXPECT_TRUE(providers.updater().automaticallyChecksForUpdates());
    providers.checkForUpdates(nullptr);
    QMessageBox* message = providers.updater().message();
    ASSERT_TRUE(message && message->isVisible());
    EXPECT_EQ(message->text(), QDUpdater::packageManagerMessage);
    // The second request comes with a different sender and must still find the open message box
    // instead of stacking another on top.
    providers.checkForUpdates(&providers);
    EXPECT_EQ(providers.updater().message(), message) << "one message at a time";
    message->close();
}

// A provider woken from an interface, with the main window's visibility.
class WokenProviderTest : public WindowProvidersTest {
protected:
    // The subject holds true, so the provider starts out with a visible main window. The subject
    // is declared before the provider and therefore outlives it.
    WokenProviderTest() { provider.awakeFromNib(mainWindowIsVisible.asObservable()); }

    rx::BehaviorSubject<bool> mainWindowIsVisible{true};
    PreferencesWindowProvider provider{preferences};
};

TEST_F(WokenProviderTest, ClosingItsWindowDropsTheControllerAndTheNextShowMakesANewOne)
{
    provider.showWindow(nullptr);
    // A QPointer turns null when its object is destroyed, so it can prove the deletion; a plain
    // pointer would just dangle.
    QPointer<kit::WindowController> first = provider.windowController();
    ASSERT_TRUE(first);
    first->window()->performClose();
    // The provider lets go during the close itself, but the object lives on until the queued
    // deletion runs in the next line.
    EXPECT_EQ(provider.windowController(), nullptr);
    flushDeletes();
    EXPECT_TRUE(first.isNull());
    provider.showWindow(nullptr);
    // The new controller is not compared with the old address, because the memory may have been
    // used again. That it exists and shows its window is enough.
    ASSERT_TRUE(provider.windowController());
    EXPECT_TRUE(provider.windowController()->window()->isVisible());
}

TEST_F(WokenProviderTest, HidingTheMainWindowClosesItsWindowOnceAndShowingDoesNotReopenIt)
{
    provider.showWindow(nullptr);
    QPointer<kit::Window> window = provider.windowController()->window();
    mainWindowIsVisible.onNext(false);
    // The drop happens inside onNext, with no event loop in between.
    EXPECT_EQ(provider.windowController(), nullptr);
    flushDeletes();
    // Either outcome will do: the window may be deleted with its controller or merely be hidden.
    EXPECT_TRUE(window.isNull() || !window->isVisible());
    mainWindowIsVisible.onNext(true);
    EXPECT_EQ(provider.windowController(), nullptr);
    EXPECT_EQ(visibleWindowsNamed("PreferencesWindow"), 0);

    // A repeated hidden value is no new hiding: the window shown since stays.
    mainWindowIsVisible.onNext(false);
    // A window may be opened while the main window is hidden. The provider reacts to the change
    // from visible to hidden, so the second false leaves this one alone.
    provider.showWindow(nullptr);
    mainWindowIsVisible.onNext(false);
    ASSERT_TRUE(provider.windowController());
    EXPECT_TRUE(provider.windowController()->window()->isVisible());
    provider.windowController()->close();
}

TEST_F(WokenProviderTest, ClosingAnUnrelatedWindowLeavesTheControllerInPlace)
{
    provider.showWindow(nullptr);
    kit::WindowController* controller = provider.windowController();
    // The provider has to tell its own window's closing from that of other windows; reacting to
    // this one would drop a controller whose window is still open.
    kit::Window other(QRect(0, 0, 100, 100));
    other.show();
    other.performClose();
    EXPECT_EQ(provider.windowController(), controller);
    controller->close();
}

TEST_F(WindowProvidersTest, TheBaseProviderMakesAPlainController)
{
    WindowProvider provider;
    provider.showWindow(nullptr);
    ASSERT_TRUE(provider.windowController());
    // The base class names no interface, so its controller has an empty one; a provider for a real
    // window has to supply its own.
    EXPECT_TRUE(provider.windowController()->windowNibName().isEmpty());
}

} // namespace
} // namespace velora::test
