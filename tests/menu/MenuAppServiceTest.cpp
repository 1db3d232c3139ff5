/*
 * Checks the service that builds the menu and its status item while the stored switch is on and
 * drops them when it goes off. Each test makes a fresh fixture, asks it for a service, then pushes
 * in preferences, picture events or host reports and reads back the controller, the build count or
 * the application's tray relay. Time is virtual, so fades and animation ends come as a test
 * advances the scheduler.
 */
#include "Menu/MenuAppService.h"

#include "Application/VeloraApplication.h"
#include "Menu/MenuController.h"
#include "Menu/MenuPanel.h"
#include "Preferences/UserDefaults.h"
#include "foundation/DefaultsStore.h"
#include "foundation/SecretStore.h"
#include "kit/ViewController.h"
#include "rx/Schedulers.h"
#include "rx/TestScheduler.h"
#include "support/FakeMenuStatusItem.h"
#include "support/FakeQueueWorker.h"
#include "support/TestSupport.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace velora {

using namespace std::chrono_literals;

namespace {

// Members are built in order and destroyed in reverse, so the scope has the test scheduler in
// place before the preferences and player exist and keeps it until they are gone.
struct ServiceFixture {
    std::shared_ptr<rx::TestScheduler> scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope{scheduler};
    test::TemporaryXdgDirs dirs;
    std::shared_ptr<UserDefaults> preferences = UserDefaults::create(
        std::make_shared<DefaultsStore>(dirs.root() + QStringLiteral("/defaults.json")), std::make_shared<MemorySecretStore>());
    std::shared_ptr<test::FakeQueueWorker> player = std::make_shared<test::FakeQueueWorker>();
    int built = 0;
    // Weak, so the fixture keeps no controller alive and expiry shows when the service and a
    // running fade have let go.
    std::weak_ptr<MenuController> lastController;
    // Shared, so a test can still push reports through an item whose service has dropped it.
    std::shared_ptr<test::FakeMenuStatusItem::State> lastItem;

    // The factory captures the fixture itself, so a service must go before it does; tests declare
    // the service after the fixture for that.
    std::unique_ptr<MenuAppService> make()
    {
        return std::make_unique<MenuAppService>(player, preferences, [this] {
            ++built;
            auto content = std::make_shared<kit::ViewController>();
            lastItem = std::make_shared<test::FakeMenuStatusItem::State>();
            auto controller = MenuController::create(content, MenuIcon(QStringLiteral("/none"), 2, QStringLiteral("N"), 32),
                                                     std::make_unique<test::FakeMenuStatusItem>(lastItem));
            lastController = controller;
            return MenuAppService::Menu{content, controller};
        });
    }
};

} // namespace

TEST(MenuAppService, FollowsTheStoredSwitchAndEveryLaunchTurnsItOn)
{
    {
        ServiceFixture f;
        auto service = f.make();
        EXPECT_EQ(f.built, 1) << "on by default";
        service->applicationDidFinishLaunching();
        EXPECT_EQ(f.built, 1) << "no second item";
    }
    {
        ServiceFixture f;
        // Stored before the service exists, so construction builds nothing and the one build
        // counted below comes from the launch.
        f.preferences->setMenuEnabled(false);
        auto service = f.make();
        EXPECT_EQ(service->menuController(), nullptr);
        service->applicationDidFinishLaunching();
        EXPECT_EQ(f.built, 1);
        EXPECT_NE(service->menuController(), nullptr);
    }
}

TEST(MenuAppService, SwitchingOffAndOnBuildsANewItemAndTheFadeHoldsTheOldOne)
{
    ServiceFixture f;
    auto service = f.make();
    // Opens the panel, so that switching off has a fade to run and the first controller is still
    // held meanwhile.
    service->menuController()->togglePanel();
    const std::weak_ptr<MenuController> first = f.lastController;
    f.preferences->setMenuEnabled(false);
    EXPECT_EQ(service->menuController(), nullptr);
    EXPECT_FALSE(first.expired()) << "fading";
    f.scheduler->advanceBy(1s);
    EXPECT_TRUE(first.expired());
    f.preferences->setMenuEnabled(true);
    EXPECT_EQ(f.built, 2);
}

TEST(MenuAppService, APictureSetAnimatesTheIconForASecondFromTheFirst)
{
    ServiceFixture f;
    f.preferences->setMenuEnabled(false);
    auto service = f.make();
    f.player->wallpaperSetSubject.onNext({});
    f.scheduler->advanceBy(10ms);
    f.preferences->setMenuEnabled(true);
    EXPECT_FALSE(service->menuController()->animate()) << "hidden: no effect";

    f.player->wallpaperSetSubject.onNext({});
    f.scheduler->advanceBy(500ms);
    EXPECT_TRUE(service->menuController()->animate());
    // The set at 0 ms ends its animation at 1000 ms, and this second one at 500 ms does not push
    // that back to 1500 ms. The last check, at 1600 ms, lies past the second set's own second.
    f.player->wallpaperSetSubject.onNext({});
    f.scheduler->advanceBy(500ms);
    EXPECT_FALSE(service->menuController()->animate()) << "the first stop ends it";
    f.scheduler->advanceBy(600ms);
    EXPECT_FALSE(service->menuController()->animate());
}

// A quit can come while the icon's animation is to end a second later: the step due then must not
// keep the menu past its service, or it would go only as the application object itself goes.
TEST(MenuAppService, AnAnimationsEndStillDueHoldsNoMenuPastItsService)
{
    ServiceFixture f;
    auto service = f.make();
    f.player->wallpaperSetSubject.onNext({});
    f.scheduler->advanceBy(10ms);
    ASSERT_TRUE(service->menuController()->animate());
    const std::weak_ptr<MenuController> controller = f.lastController;
    service.reset();
    EXPECT_TRUE(controller.expired()) << "the step due later holds the menu";
}

// What closing and quitting do depends on it: the item counts as shown only while a host shows
// it and the switch is on, and only the item shown now has a say.
TEST(MenuAppService, TellsTheApplicationWhetherATrayHostShowsTheItem)
{
    ServiceFixture f;
    const rx::BehaviorRelay<bool>& trayShown = VeloraApplication::instance().trayShown;
    // The relay belongs to the shared application object, so it is put to false first and the true
    // below must come from the new service.
    trayShown.accept(false);
    auto service = f.make();
    EXPECT_TRUE(trayShown.value());
    f.lastItem->shown.onNext(false);
    EXPECT_FALSE(trayShown.value());
    f.lastItem->shown.onNext(true);
    EXPECT_TRUE(trayShown.value());

    f.preferences->setMenuEnabled(false);
    EXPECT_FALSE(trayShown.value()) << "no item while switched off";
    auto switchedOff = f.lastItem;
    switchedOff->shown.onNext(true);
    EXPECT_FALSE(trayShown.value());

    f.preferences->setMenuEnabled(true);
    EXPECT_TRUE(trayShown.value());
    f.lastItem->shown.onNext(false);
    // The old item speaks last here; were it still heard, its true would replace the false of the
    // item shown now.
    switchedOff->shown.onNext(true);
    EXPECT_FALSE(trayShown.value());
    trayShown.accept(true);
}

} // namespace velora
