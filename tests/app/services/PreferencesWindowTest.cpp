/*
 * Checks that the checkbox in the preferences window and the stored notification setting follow
 * each other in both directions. A click goes from the checkbox through the preferences into the
 * store, where a running notifier picks it up; a change made on the preferences comes back to the
 * checkbox. Bindings deliver on a virtual scheduler, so each step has to be followed by settle()
 * before its result is read.
 */
#include "Preferences/PreferencesWindowController.h"

#include "Preferences/UserDefaults.h"
#include "Workers/Notifier.h"
#include "foundation/DefaultsStore.h"
#include "foundation/SecretStore.h"
#include "kit/Button.h"
#include "kit/Window.h"
#include "support/FakeRemoteNotificationRegistrar.h"
#include "rx/TestScheduler.h"
#include "support/TestSupport.h"

#include <QAccessible>
#include <QTest>
#include <gtest/gtest.h>

namespace velora::test {
namespace {

class PreferencesWindowTest : public ::testing::Test {
protected:
    // The body runs after the members are built, so the controller exists before its interface is
    // registered. That works because the window is first asked for later, in open().
    PreferencesWindowTest() { PreferencesWindowController::registerNib(); }

    // Opens the window as the provider does; its checkbox.
    kit::Button* open()
    {
        controller.showWindow();
        settle();
        kit::Button* checkbox = controller.showInAppNotification();
        EXPECT_TRUE(checkbox && checkbox->isVisible());
        return checkbox;
    }

    // Bindings deliver on the main scheduler, virtual here.
    void settle() { scheduler->advanceBy(std::chrono::milliseconds(0)); }
    void click(kit::Button* checkbox)
    {
        // Aims 8 pixels from the left edge at half height, where the box of a left-aligned
        // checkbox lies. The default target is the widget's centre, which may be blank in a wide
        // button.
        QTest::mouseClick(checkbox, Qt::LeftButton, {}, QPoint(8, checkbox->height() / 2));
        settle();
    }
    void setNotificationEnabled(bool enabled)
    {
        preferences->setNotificationEnabled(enabled);
        settle();
    }

    // The scheduler and its scope come before the controller, as members are built in this order
    // and the bindings need the virtual scheduler. They are also destroyed after it.
    rx::TestSchedulerPtr scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope{scheduler};
    TemporaryXdgDirs dirs;
    std::shared_ptr<DefaultsStore> store = std::make_shared<DefaultsStore>(dirs.root() + QStringLiteral("/defaults.json"));
    std::shared_ptr<UserDefaults> preferences = UserDefaults::create(store, std::make_shared<MemorySecretStore>());
    PreferencesWindowController controller{preferences};
};

TEST_F(PreferencesWindowTest, OpensFromItsInterfaceShowingTheStoredSettingAndLeavingIt)
{
    // The setting is on by default, so an unchecked box shows that the stored value was read. The
    // last check shows that opening did not write over it.
    preferences->setNotificationEnabled(false);
    kit::Button* checkbox = open();
    EXPECT_EQ(controller.window()->objectName(), "PreferencesWindow");
    // A screen reader hears a dialog by its title.
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(controller.window());
    EXPECT_EQ(window->role(), QAccessible::Dialog);
    EXPECT_EQ(window->text(QAccessible::Name), "Preferences");
    EXPECT_EQ(checkbox->buttonType(), kit::Button::Type::Checkbox);
    EXPECT_EQ(checkbox->state(), 0);
    EXPECT_EQ(store->value<bool>(QStringLiteral("notificationEnabled")), false);
}

TEST_F(PreferencesWindowTest, AClickStoresTheSettingThatTheNotifierFollows)
{
    // Off before the notifier starts, so starting it causes no registrar call and the single call
    // counted after the first click is due to that click.
    preferences->setNotificationEnabled(false);
    const auto registrar = std::make_shared<FakeRemoteNotificationRegistrar>();
    Notifier notifier(preferences, registrar);
    notifier.start();
    kit::Button* checkbox = open();

    click(checkbox);
    EXPECT_EQ(checkbox->state(), 1);
    EXPECT_EQ(store->value<bool>(QStringLiteral("notificationEnabled")), true);
    EXPECT_EQ(registrar->calls.size(), 1);

    click(checkbox);
    EXPECT_EQ(store->value<bool>(QStringLiteral("notificationEnabled")), false);
    EXPECT_EQ(registrar->calls.last(), QStringLiteral("unregister"));
}

TEST_F(PreferencesWindowTest, AChangeMadeElsewhereMovesTheCheckbox)
{
    kit::Button* checkbox = open();
    EXPECT_EQ(checkbox->state(), 1) << "notifications are on by default";
    // Written through the preferences and not the checkbox, so the new state can reach the box
    // through the binding alone.
    setNotificationEnabled(false);
    EXPECT_EQ(checkbox->state(), 0);
    setNotificationEnabled(true);
    EXPECT_EQ(checkbox->state(), 1);
}

TEST_F(PreferencesWindowTest, AMixedStateIsStoredAsOff)
{
    preferences->setNotificationEnabled(false);
    kit::Button* checkbox = open();
    checkbox->setAllowsMixedState(true);
    click(checkbox);
    // The store held false before the click as well. This assertion is what shows that the click
    // arrived and moved the box from off to mixed rather than to on.
    ASSERT_EQ(checkbox->state(), kit::Button::mixed);
    EXPECT_EQ(store->value<bool>(QStringLiteral("notificationEnabled")), false);
}

} // namespace
} // namespace velora::test
