/*
 * Drives MainWindowService through launch, quit, close, reopen, notification clicks and tray
 * changes, and checks what it does to the main window, the dock icon and the badge. The fixture
 * builds the service over an environment of recording callbacks and registers a "Main" scene whose
 * controller counts its shows and closes. Tests call the service directly or send actions through
 * VeloraApplication, then compare the recorded lists. Delays run on a test scheduler, so a delayed
 * effect shows only after the test advances the clock.
 */
#include "support/FakeContainer.h"
#include "Shell/MainWindowService.h"

#include "Application/VeloraApplication.h"
#include "Preferences/UserDefaults.h"
#include "Rate/UI/MockRater.h"
#include "UI/Appearance.h"
#include "Tolvek/DockTile.h"
#include "kit/Nib.h"
#include "kit/Notifications.h"
#include "kit/Window.h"
#include "navigation/ControllerFactory.h"
#include "navigation/MainWindowController.h"
#include "navigation/ControllerFactory.h"
#include "navigation/Router.h"
#include "navigation/ControllerFactory.h"
#include "navigation/StrategyFactory.h"
#include "rx/Rx.h"
#include "rx/TestScheduler.h"
#include "support/FakeReachability.h"
#include "support/FakeSecretStore.h"
#include "support/FakeTrackerService.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velora {
namespace {

using namespace std::chrono_literals;

// Counts the service's calls; closing only closes the window, the program stays.
class RecordingWindowController final : public MainWindowController {
public:
    using MainWindowController::MainWindowController;
    void showWindow() override
    {
        ++shows;
        MainWindowController::showWindow();
    }
    void close() override
    {
        ++closes;
        kit::WindowController::close();
    }
    int shows = 0;
    int closes = 0;
};

class RecordingCenter final : public UserNotificationCenter {
public:
    // Records the identifier in place of the base class's removal, so a test can check which
    // notifications the service took away and in what order.
    void removeDeliveredNotification(const UserNotification& notification) override
    {
        removed.push_back(notification.identifier);
    }
    QStringList removed;
};

// Only the identifier differs between the notifications made here, and it is what RecordingCenter
// keeps.
UserNotification note(const QString& identifier)
{
    return {identifier, QStringLiteral("Title"), QString()};
}

// Holds the service's surroundings and a record of each effect. Members are built in declaration
// order and destroyed in reverse, so the order below matters: the scheduler and its scope come
// before the objects that may use them, and the bag comes last so that its subscriptions end
// before the lists they write to.
class MainWindowServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The main window asks for the tutorial on a first launch; these tests count other routes.
        preferences->setIsFirstLaunch(false);
        // The service finds its window through this shared registry. Keeping each controller in
        // `made` lets a test count how many were built and inspect the newest one.
        kit::NibRegistry::shared().registerScene(QStringLiteral("Main"), QStringLiteral("Main"), [this] {
            auto controller = std::make_shared<RecordingWindowController>(MainWindowController::Services{
                router, preferences, tracker, rx::Observable<bool>::never(), std::make_shared<MockRater>(),
                rx::Observable<bool>::never(), std::make_shared<test::FakeReachability>(true),
                std::make_shared<Appearance>()});
            made.push_back(controller);
            return controller;
        });
        router->requests().subscribe([this](const Route& route) { routes.push_back(route); }).disposed(bag);
    }

    void TearDown() override
    {
        // The registry outlives the fixture and the scene registered in SetUp captures `this`.
        // Replacing it keeps a later lookup in the same process from calling into a destroyed
        // fixture.
        kit::NibRegistry::shared().registerScene(QStringLiteral("Main"), QStringLiteral("Main"), [] { return nullptr; });
    }

    // Builds a service whose outward effects land in the fixture's lists and counters.
    // `loginArgument` makes the launch a login launch, provided there is an identifier. Visibility
    // is subscribed to before the caller launches, so the value sent by the launch is recorded
    // too.
    std::shared_ptr<MainWindowService> make(bool loginArgument = false,
                                            std::optional<QString> identifier = QStringLiteral("com.oxlune.Velora"))
    {
        MainWindowService::Environment environment;
        environment.preferences = preferences;
        environment.router = [this] { return router; };
        environment.application = &application;
        environment.dockTile = &dockTile;
        environment.applyDockIcon = [this](bool visible) { dockIcon.push_back(visible); };
        environment.mainScheduler = scheduler;
        environment.bundleIdentifier = std::move(identifier);
        environment.loginItemArgument = loginArgument;
        environment.postTerminateLoginItem = [this](const std::optional<QString>& id) { posted.push_back(id); };
        environment.activate = [this] { ++activations; };
        environment.terminate = [this] { ++terminations; };
        auto service = MainWindowService::create(std::move(environment));
        service->isVisibleSubject.asObservable().subscribe([this](bool shown) { visible.push_back(shown); }).disposed(bag);
        return service;
    }

    // Null until the service has asked for the scene, which is how tests tell that a login launch
    // built no window. The pointer is owned by `made`, so clearing that list between cases can
    // invalidate it.
    RecordingWindowController* controller() const { return made.empty() ? nullptr : made.back().get(); }

    std::shared_ptr<rx::TestScheduler> scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope{scheduler};
    QTemporaryDir dir;
    std::shared_ptr<UserDefaults> preferences =
        UserDefaults::create(std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("defaults.json"))),
                             std::make_shared<test::FakeSecretStore>());
    std::shared_ptr<test::FakeTrackerService> tracker = std::make_shared<test::FakeTrackerService>();
    std::shared_ptr<Router> router =
        std::make_shared<Router>(std::make_shared<ControllerFactory>(nullptr, &test::sharedFakeContainer()), std::make_shared<StrategyFactory>());
    VeloraApplication application;
    QStringList badges;
    // A hidden badge is recorded as an empty string, so each clearing leaves an entry that can be
    // counted.
    DockTile dockTile{[this](int count, bool shown) { badges.push_back(shown ? QString::number(count) : QString()); }};
    std::vector<std::shared_ptr<RecordingWindowController>> made;
    std::vector<Route> routes;
    std::vector<bool> visible;
    std::vector<bool> dockIcon;
    std::vector<std::optional<QString>> posted;
    int activations = 0;
    int terminations = 0;
    rx::DisposeBag bag;
};

// One launch must give one show, one tracker event, one visibility value, one dock icon change and
// one activation; a second show call would double some of these. The login helper is not told, as
// this is no login launch.
TEST_F(MainWindowServiceTest, ANormalLaunchShowsTheMainWindowThroughOneShowCall)
{
    auto service = make();
    service->applicationDidFinishLaunching();
    ASSERT_NE(controller(), nullptr);
    EXPECT_EQ(controller()->shows, 1);
    EXPECT_TRUE(controller()->window()->isVisible());
    EXPECT_EQ(tracker->events().size(), 1u);
    EXPECT_EQ(visible, std::vector<bool>{true});
    EXPECT_EQ(dockIcon, std::vector<bool>{true});
    EXPECT_EQ(activations, 1);
    EXPECT_TRUE(posted.empty());
}

TEST_F(MainWindowServiceTest, ALoginLaunchStaysHiddenDropsTheDockIconLaterAndTellsTheHelper)
{
    auto service = make(true);
    service->applicationDidFinishLaunching();
    EXPECT_EQ(controller(), nullptr);
    EXPECT_EQ(visible, std::vector<bool>{false});
    EXPECT_EQ(posted, (std::vector<std::optional<QString>>{QStringLiteral("com.oxlune.Velora")}));
    // The dock icon goes 200 ms after the launch: nothing yet at 199 ms, gone one millisecond
    // later. The hidden state and the message to the helper do not wait for it.
    scheduler->advanceBy(199ms);
    EXPECT_TRUE(dockIcon.empty());
    scheduler->advanceBy(1ms);
    EXPECT_EQ(dockIcon, std::vector<bool>{false});
}

// The login argument is set here, but without a bundle identifier the service logs the lack, shows
// the window and posts nothing to the helper.
TEST_F(MainWindowServiceTest, WithoutAnIdentifierTheLaunchCountsAsNormal)
{
    const test::ConsoleCapture console;
    auto service = make(true, std::nullopt);
    service->applicationDidFinishLaunching();
    EXPECT_TRUE(console.contains(QStringLiteral("[MainWindowService] bundleId is nil")));
    EXPECT_EQ(visible, std::vector<bool>{true});
    EXPECT_TRUE(posted.empty());
}

TEST_F(MainWindowServiceTest, QuitFollowsTheAnswerAndTheQuestion)
{
    struct Case {
        // Absent means the user has not yet said whether quitting also closes the menu app. The
        // question is put only when this is absent, `ask` is set and the tray item is shown.
        std::optional<bool> closeMenuApp;
        bool ask;
        bool withController;
        bool asksToKeep;
        int closes;
        int terminations;
        bool trayShown = true;
    };
    // Without a tray host nothing is asked and the end comes whatever the answer: through the
    // window controller's close (which ends the program, see the tray quit tests), or at once.
    const std::vector<Case> cases = {
        {std::nullopt, true, true, true, 0, 0},  {std::nullopt, true, false, true, 0, 0},
        {std::nullopt, false, true, false, 1, 0}, {std::nullopt, false, false, false, 0, 0},
        {false, true, true, false, 1, 0},         {false, true, false, false, 0, 0},
        {false, false, true, false, 1, 0},        {false, false, false, false, 0, 0},
        {true, true, true, false, 1, 0},          {true, true, false, false, 0, 1},
        {true, false, true, false, 1, 0},         {true, false, false, false, 0, 1},
        {std::nullopt, true, true, false, 1, 0, false}, {std::nullopt, true, false, false, 0, 1, false},
        {false, true, true, false, 1, 0, false},        {false, true, false, false, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.closeMenuApp.value_or(-1) << " ask " << c.ask << " controller "
                                        << c.withController << " tray " << c.trayShown);
        made.clear();
        routes.clear();
        terminations = 0;
        // A login launch builds no controller, so it serves as the case without one.
        auto service = make(!c.withController);
        service->applicationDidFinishLaunching();
        // Lets the delayed work of the launch finish first, so that what is counted below comes
        // from the quit alone.
        scheduler->advanceBy(1s);
        const int closesBefore = controller() ? controller()->closes : 0;
        // Preferences and the tray state carry over from one case to the next, so each case sets
        // all three before quitting.
        preferences->setCloseMenuApp(c.closeMenuApp);
        preferences->setShouldAskToKeepMenuApp(c.ask);
        application.trayShown.accept(c.trayShown);
        application.userTerminate(nullptr);
        EXPECT_EQ(routes.size(), c.asksToKeep ? 1u : 0u);
        if (c.asksToKeep) {
            EXPECT_EQ(routes.front(), Route::askToKeepMenuApp());
        }
        // Where the question is asked without a controller, asking builds one. The count before is
        // then 0 and the new controller must not have been closed either.
        EXPECT_EQ((controller() ? controller()->closes : 0) - closesBefore, c.closes);
        EXPECT_EQ(terminations, c.terminations);
        if (controller()) {
            // A window that was asked about or left alone stays up, including one brought up for
            // the question; a closed one is gone.
            EXPECT_EQ(controller()->window()->isVisible(), c.closes == 0);
        }
    }
}

// The question is shown in the main window, so the window must be up when the route goes out,
// even after a login launch that never made it.
TEST_F(MainWindowServiceTest, QuitWithTheQuestionDueBringsTheMainWindowUpBeforeAsking)
{
    struct Case {
        const char* name;
        bool loginLaunch;
        bool hiddenAfterLaunch;
        // Shows counted from the launch on: a login launch has none and gains one, a hidden window
        // goes from 1 to 2, and a window already up stays at 1 because it is not shown again.
        int shows;
    };
    const Case cases[] = {
        {"login launch, never shown", true, false, 1},
        {"hidden after a normal launch", false, true, 2},
        {"already shown", false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        made.clear();
        visible.clear();
        // Filled at the moment the route goes out. Checking after the quit could not tell a window
        // shown before the question from one shown just after it.
        std::vector<bool> upWhenAsked;
        // Ends this case's subscription with the case. It is declared after `upWhenAsked`, which
        // the handler writes to, and so is destroyed before it.
        rx::DisposeBag local;
        router->requests()
            .subscribe([&](const Route&) {
                upWhenAsked.push_back(controller() && controller()->window()->isVisible() && !visible.empty()
                                      && visible.back());
            })
            .disposed(local);
        auto service = make(c.loginLaunch);
        service->applicationDidFinishLaunching();
        if (c.hiddenAfterLaunch)
            service->applicationShouldTerminateAfterLastWindowClosed();
        // Passes the 200 ms after which a hidden window is really closed, so the second case
        // starts with the window down.
        scheduler->advanceBy(1s);
        preferences->setCloseMenuApp(std::nullopt);
        preferences->setShouldAskToKeepMenuApp(true);
        const int activationsBefore = activations;

        application.userTerminate(nullptr);
        EXPECT_EQ(upWhenAsked, std::vector<bool>{true});
        ASSERT_NE(controller(), nullptr);
        EXPECT_EQ(controller()->shows, c.shows);
        EXPECT_EQ(service->windowController().get(), controller());
        EXPECT_TRUE(dockIcon.back());
        // The program is activated even when the window was already up and needed no new show.
        EXPECT_GT(activations, activationsBefore);
        // Runs past the hide delay to show that nothing still pending takes the window down under
        // the question.
        scheduler->advanceBy(1s);
        EXPECT_TRUE(controller()->window()->isVisible());
    }
}

// Only the main window's closing counts as hiding. The visibility value changes at once, while the
// controller's close and the loss of the dock icon follow 200 ms later.
TEST_F(MainWindowServiceTest, ClosingTheMainWindowHidesTheProgramAndAnotherWindowDoesNothing)
{
    auto service = make();
    service->applicationDidFinishLaunching();
    kit::Window other(QRect(0, 0, 200, 100));
    other.show();
    other.close();
    scheduler->advanceBy(1s);
    EXPECT_EQ(visible, std::vector<bool>{true});
    EXPECT_EQ(controller()->closes, 0);

    controller()->window()->close();
    EXPECT_EQ(visible, (std::vector<bool>{true, false}));
    EXPECT_EQ(dockIcon, std::vector<bool>{true});
    scheduler->advanceBy(200ms);
    EXPECT_EQ(controller()->closes, 1);
    EXPECT_EQ(dockIcon, (std::vector<bool>{true, false}));
}

// The hide here comes from the last-window question, which answers false so that the program
// stays. Showing again reuses the controller already built: `made` stays at 1 while shows go 1, 2
// for the first reopen, 3 for the second and 4 for the launch request. Each of those shows also
// sends a visibility value, even when the window is already up.
TEST_F(MainWindowServiceTest, AReopenOrALaunchRequestBringsTheSameWindowBackAtOnce)
{
    auto service = make();
    service->applicationDidFinishLaunching();
    RecordingWindowController* first = controller();
    EXPECT_FALSE(service->applicationShouldTerminateAfterLastWindowClosed());
    scheduler->advanceBy(200ms);
    EXPECT_FALSE(first->window()->isVisible());

    EXPECT_FALSE(service->applicationShouldHandleReopen(false));
    EXPECT_EQ(made.size(), 1u);
    EXPECT_EQ(first->shows, 2);
    EXPECT_TRUE(first->window()->isVisible());
    EXPECT_EQ(dockIcon, (std::vector<bool>{true, false, true}));
    EXPECT_FALSE(service->applicationShouldHandleReopen(true));
    application.launch(nullptr);
    EXPECT_EQ(first->shows, 4);
    EXPECT_EQ(visible, (std::vector<bool>{true, false, true, true, true}));
}

// Each show watches the windows afresh; the watchers of the shows before it must be gone, or
// every window event is handled once per show.
TEST_F(MainWindowServiceTest, AfterSeveralShowsEachWindowEventIsHandledOnce)
{
    auto service = make();
    service->applicationDidFinishLaunching();
    EXPECT_FALSE(service->applicationShouldHandleReopen(true));
    application.launch(nullptr);
    ASSERT_EQ(controller()->shows, 3);
    // Drops what the three shows recorded, so the lists below hold only the effects of the two
    // window events. `dockIcon` is kept, hence its three leading true values.
    badges.clear();
    visible.clear();

    kit::postNotification(kit::notification::windowDidBecomeKey, controller()->window());
    EXPECT_EQ(badges, QStringList{QString()}) << "the badge is cleared once";
    controller()->window()->close();
    EXPECT_EQ(visible, std::vector<bool>{false});
    scheduler->advanceBy(1s);
    EXPECT_EQ(controller()->closes, 1);
    EXPECT_EQ(dockIcon, (std::vector<bool>{true, true, true, false}));
}

// The close at 0 ms is due to take effect at 200 ms, and the reopen comes at 100 ms. It must
// cancel that pending work; otherwise the window just shown would vanish and the dock icon with
// it.
TEST_F(MainWindowServiceTest, AReopenRightAfterTheCloseKeepsTheWindowShown)
{
    auto service = make();
    service->applicationDidFinishLaunching();
    controller()->window()->close();
    scheduler->advanceBy(100ms);
    EXPECT_FALSE(service->applicationShouldHandleReopen(false));
    scheduler->advanceBy(1s);
    EXPECT_EQ(controller()->closes, 0) << "the close due from before the reopen";
    EXPECT_TRUE(controller()->window()->isVisible());
    EXPECT_EQ(dockIcon, (std::vector<bool>{true, true}));
}

TEST_F(MainWindowServiceTest, AWindowBecomingKeyClearsTheBadgeOnlyWhileShown)
{
    auto service = make();
    service->applicationDidFinishLaunching();
    kit::Window other(QRect(0, 0, 200, 100));
    dockTile.updateLabel();
    dockTile.updateLabel();
    // Any window becoming key clears the badge, not just the main one, as long as the program
    // counts as shown.
    kit::postNotification(kit::notification::windowDidBecomeKey, &other);
    EXPECT_EQ(dockTile.badgeLabel(), QString());

    service->applicationShouldTerminateAfterLastWindowClosed();
    dockTile.updateLabel();
    kit::postNotification(kit::notification::windowDidBecomeKey, &other);
    // The label is 1 and not 3, so the earlier clearing reset the count of the two updates as well
    // as the text. While hidden, the same event leaves the badge alone.
    EXPECT_EQ(dockTile.badgeLabel(), QStringLiteral("1"));
}

TEST_F(MainWindowServiceTest, ANotificationClickShowsTheHiddenWindowAndIsRemovedEitherWay)
{
    RecordingCenter center;
    auto service = make(true);
    // Before the launch a click shows nothing, yet its notification is still removed.
    service->userNotificationCenterDidActivate(center, note("early"));
    EXPECT_TRUE(visible.empty());

    service->applicationDidFinishLaunching();
    EXPECT_TRUE(service->userNotificationCenterShouldPresent(center, note("n")));
    service->userNotificationCenterDidActivate(center, note("hidden"));
    ASSERT_NE(controller(), nullptr);
    EXPECT_EQ(controller()->shows, 1);
    service->userNotificationCenterDidActivate(center, note("shown"));
    // A click while the window is up adds no show, so the count stays at 1.
    EXPECT_EQ(controller()->shows, 1);
    EXPECT_EQ(center.removed, (QStringList{"early", "hidden", "shown"}));
    EXPECT_EQ(visible, (std::vector<bool>{false, true}));
}

// The launch still reports visible, sets the dock icon and activates, though it has no usable
// controller. The service keeps none, so the next show looks the scene up again and finds the
// right one.
TEST_F(MainWindowServiceTest, ASceneThatIsNoMainWindowControllerShowsNothingUntilTheNextShowFindsOne)
{
    kit::NibRegistry::shared().registerScene(QStringLiteral("Main"), QStringLiteral("Main"),
                                             [] { return std::make_shared<kit::WindowController>(); });
    auto service = make();
    service->applicationDidFinishLaunching();
    EXPECT_EQ(service->windowController(), nullptr);
    EXPECT_EQ(visible, std::vector<bool>{true});
    EXPECT_EQ(dockIcon, std::vector<bool>{true});
    EXPECT_EQ(activations, 1);

    // Registers the recording scene again over the plain one.
    SetUp();
    application.launch(nullptr);
    ASSERT_NE(controller(), nullptr);
    EXPECT_EQ(service->windowController().get(), controller());
    EXPECT_EQ(controller()->shows, 1);
}

// A panel that quits while the window is hidden would leave no way back but a new launch: once
// no tray host has shown the item for 5 s, the hidden window comes back. A host back within
// that (a panel's restart) changes nothing, and each leave starts the 5 s again. At login the
// panel may start long after the program: a login launch waits a minute from its start.
TEST_F(MainWindowServiceTest, AHiddenWindowComesBackFiveSecondsAfterTheLastTrayHostLeftAndAMinuteAfterALoginLaunch)
{
    struct Case {
        const char* name;
        bool loginLaunch;
        // Whether a host shows the item, from when on; the window is hidden at 0 s.
        std::vector<std::pair<rx::Duration, bool>> tray;
        // Measured from the same 0 s as the tray times; absent means the window stays hidden. A
        // host leaving at 4 s gives 4 + 5 = 9 s. After a login launch the later of the two limits
        // counts: leaving at 50 s would give 55 s, but the minute from the start holds it to 60 s,
        // while leaving at 2 min gives 2 min 5 s.
        std::optional<rx::Duration> back;
    };
    const Case cases[] = {
        {"closed, the host leaves at 1 s", false, {{1s, false}}, 6s},
        {"closed, the host leaves at 1 s and is back at 5.9 s", false, {{1s, false}, {5900ms, true}}, std::nullopt},
        {"closed, the host leaves at 1 s, comes at 3 s, leaves at 4 s", false, {{1s, false}, {3s, true}, {4s, false}}, 9s},
        {"closed, a host stays", false, {}, std::nullopt},
        {"login launch without a host", true, {{0s, false}}, 60s},
        {"login launch, the host comes at 2 s", true, {{0s, false}, {2s, true}}, std::nullopt},
        {"login launch, the host comes at 40 s", true, {{0s, false}, {40s, true}}, std::nullopt},
        {"login launch, the host comes at 40 s and leaves at 50 s", true, {{0s, false}, {40s, true}, {50s, false}}, 60s},
        {"login launch, the host leaves at 2 min", true, {{2min, false}}, 2min + 5s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        made.clear();
        // The case before may have ended with no host, so the tray state is reset before the new
        // service is built.
        application.trayShown.accept(true);
        auto service = make(c.loginLaunch);
        service->applicationDidFinishLaunching();
        if (!c.loginLaunch)
            controller()->window()->close();
        // Forgets the values sent by the launch and the close, so that an entry from here on means
        // the window came back.
        visible.clear();
        // The scheduler's clock runs on across cases, so the table's times are counted from here.
        // No time has passed since the launch, which makes this the start of the login minute too.
        const rx::Duration start = scheduler->clock();
        auto at = [&](rx::Duration time) { scheduler->advanceTo(start + time); };
        for (const auto& [time, shown] : c.tray) {
            at(time);
            application.trayShown.accept(shown);
        }
        if (c.back) {
            // Checks both sides of the limit: still hidden one millisecond before, shown on it.
            at(*c.back - 1ms);
            EXPECT_TRUE(visible.empty());
            at(*c.back);
            EXPECT_EQ(visible, std::vector<bool>{true});
            ASSERT_NE(controller(), nullptr);
            EXPECT_TRUE(controller()->window()->isVisible());
        }
        // Lies well past the latest limit in the table, 2 min 5 s, so a second return or an
        // unwanted one would show up.
        at(5min);
        EXPECT_EQ(visible, c.back ? std::vector<bool>{true} : std::vector<bool>{});
    }
}

// With nobody but the test subscribed, both actions only send their sender to a subject. That the
// launches after two terminate calls still arrive shows that terminating by itself ends nothing;
// acting on it is left to subscribers such as the window service.
TEST(VeloraApplication, EachActionPassesItsSenderOnAbsentOrNotAndEndsNothing)
{
    VeloraApplication application;
    std::vector<QObject*> terminations;
    std::vector<QObject*> launches;
    rx::DisposeBag bag;
    application.terminationSubject.asObservable()
        .subscribe([&](QObject* sender) { terminations.push_back(sender); })
        .disposed(bag);
    application.launchingSubject.asObservable()
        .subscribe([&](QObject* sender) { launches.push_back(sender); })
        .disposed(bag);
    QObject sender;
    application.userTerminate(nullptr);
    application.userTerminate(&sender);
    application.launch(nullptr);
    application.launch(&sender);
    EXPECT_EQ(terminations, (std::vector<QObject*>{nullptr, &sender}));
    EXPECT_EQ(launches, (std::vector<QObject*>{nullptr, &sender}));
}

} // namespace
} // namespace velora
