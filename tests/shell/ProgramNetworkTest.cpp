#include "Program/Program.h"

#include "Application/VeloraApplication.h"
#include "Preferences/UserDefaults.h"
#include "Service/Service.h"
#include "Service/ServiceInjectable.h"
#include "Shell/MainWindowService.h"
#include "Tolvek/DockTile.h"
#include "foundation/HttpClient.h"
#include "kit/Nib.h"
#include "kit/ViewController.h"
#include "kit/Window.h"
#include "navigation/MainWindowController.h"
#include "resources/Resources.h"
#include "rx/Schedulers.h"
#include "rx/TestScheduler.h"
#include "support/FakeReachability.h"
#include "support/FakeRouter.h"
#include "support/FakeScreenMonitor.h"
#include "support/FakeSecretStore.h"
#include "support/FakeSleepMonitor.h"
#include "support/FixtureServer.h"
#include "support/ProgramStart.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velora {
namespace {

using namespace std::chrono_literals;

std::shared_ptr<UserDefaults> makeDefaults(const QTemporaryDir& dir)
{
    return UserDefaults::create(std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("defaults.json"))),
                                std::make_shared<test::FakeSecretStore>());
}

// A container of the program over the test's surroundings, its catalogue at `catalogue`.
std::shared_ptr<Service> makeContainer(const QUrl& catalogue, const QTemporaryDir& dir, std::shared_ptr<UserDefaults> defaults,
                                       std::shared_ptr<Reachability> reachability,
                                       std::shared_ptr<RouterProtocol> router = nullptr)
{
    qputenv("VELORA_CATALOGUE_URL", catalogue.toString().toUtf8());
    Service::Environment environment;
    environment.defaults = std::move(defaults);
    environment.http = std::make_shared<HttpClient>(rx::Schedulers::main());
    environment.cachesFolder = dir.filePath(QStringLiteral("caches"));
    environment.reachability = std::move(reachability);
    environment.sleepMonitor = std::make_shared<test::FakeSleepMonitor>();
    environment.screenMonitor = std::make_shared<test::FakeScreenMonitor>();
    if (router)
        environment.makeRouter = [router](std::shared_ptr<TrackerServiceProtocol>) { return router; };
    auto container = std::make_shared<Service>(std::move(environment));
    qunsetenv("VELORA_CATALOGUE_URL");
    return container;
}

// The program started as its autostart entry starts it, or plainly, over a network that is down
// at the start and comes up later, as at a login. Its container, scene and window service are the
// program's own; the catalogue answers on loopback, and the program's timers run on virtual time.
struct Start {
    static constexpr const char* sectionsPath = "/api/v1/sections";

    explicit Start(bool loginItem)
    {
        // While the network is down every request fails: an error answer, which nothing retries.
        server.setReply(sectionsPath, test::FixtureServer::Reply(503));
        container = makeContainer(server.url(), dir, defaults, reachability);
        defaults->setIsFirstLaunch(false);
        service = test::startProgram(container, scene, application, dockTile, loginItem);
    }
    ~Start()
    {
        service.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ServiceInjectable::registerContainer(nullptr);
    }
    Start(const Start&) = delete;
    Start& operator=(const Start&) = delete;

    bool windowShown() const
    {
        const auto& controller = service->windowController();
        return controller && controller->isWindowLoaded() && controller->window()->isVisible();
    }
    // The user brings the window up from the tray or the launcher.
    void reopen() { service->applicationShouldHandleReopen(false); }
    void networkComesUp()
    {
        server.setReply(sectionsPath, test::FixtureServer::Reply(200, "[]"));
        reachability->setReachable(true);
    }
    // Real requests go out and come back while virtual time runs.
    bool waitFor(const std::function<bool()>& condition)
    {
        return test::waitUntil([&] {
            scheduler->advanceBy(10ms);
            return condition();
        });
    }
    int catalogueRequests() const
    {
        int count = 0;
        for (const auto& request : server.requests())
            count += request.path == sectionsPath;
        return count;
    }

    rx::TestSchedulerPtr scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope{scheduler};
    test::TemporaryXdgDirs xdg;
    QTemporaryDir dir;
    test::FixtureServer server;
    std::shared_ptr<UserDefaults> defaults = makeDefaults(dir);
    std::shared_ptr<test::FakeReachability> reachability = std::make_shared<test::FakeReachability>(false);
    std::shared_ptr<Service> container;
    QObject scene;
    VeloraApplication application;
    DockTile dockTile{[](int, bool) {}};
    std::shared_ptr<MainWindowService> service;
};

TEST(ProgramNetwork, AStartAtLoginFetchesTheCatalogueOnceTheNetworkIsUp)
{
    resources::load();
    const struct {
        const char* name;
        bool loginItem;
        // Whether the user opens the window before the network comes up.
        bool openedOffline;
    } cases[] = {
        {"plain start", false, true},
        {"login item, opened while offline", true, true},
        {"login item, opened once online", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start start(c.loginItem);
        EXPECT_EQ(start.windowShown(), !c.loginItem);
        int before = 0;
        if (c.openedOffline) {
            start.reopen();
            ASSERT_TRUE(start.windowShown());
            // With nothing stored the catalogue is asked for at once, in vain.
            EXPECT_TRUE(start.waitFor([&] { return start.catalogueRequests() == 1; }));
            before = start.catalogueRequests();
            // The network comes up a while later: past the one refresh a second that is kept.
            start.scheduler->advanceBy(5s);
        }
        start.networkComesUp();
        if (!c.openedOffline) {
            start.reopen();
            ASSERT_TRUE(start.windowShown());
        }
        EXPECT_TRUE(start.waitFor([&] { return start.catalogueRequests() > before; })) << "no catalogue request once online";
    }
}

// Containers are built in turn in one process, a later one often where an earlier one was: the
// main scene serves the container it was given while its owner lives, also once the caller has
// let go of that container, and goes with its owner.
TEST(ProgramNetwork, TheMainSceneKeepsItsContainerForTheLifeOfItsOwner)
{
    resources::load();
    test::TemporaryXdgDirs xdg;
    QTemporaryDir dir;
    const QUrl nowhere(QStringLiteral("http://127.0.0.1:9/"));
    const auto defaults = makeDefaults(dir);
    defaults->setIsFirstLaunch(false);
    const auto reachability = std::make_shared<test::FakeReachability>(false);
    const auto makeRouter = [] {
        auto router = std::make_shared<test::FakeRouter>();
        router->stack = {std::make_shared<kit::ViewController>()};
        return router;
    };
    const auto givenRouter = makeRouter();
    const auto laterRouter = makeRouter();
    auto owner = std::make_unique<QObject>();

    auto given = makeContainer(nowhere, dir, defaults, reachability, givenRouter);
    registerInterfaces(owner.get(), given);
    given.reset();
    const auto later = makeContainer(nowhere, dir, defaults, reachability, laterRouter);

    auto controller = std::dynamic_pointer_cast<MainWindowController>(
        kit::NibRegistry::shared().instantiateController(QStringLiteral("Main"), QStringLiteral("Main")));
    ASSERT_TRUE(controller);
    controller->showProfile();
    ASSERT_EQ(givenRouter->nextRoutes, QList<Route>{Route::auth(AuthRoute::profile)});
    ASSERT_TRUE(laterRouter->nextRoutes.isEmpty());

    controller.reset();
    owner.reset();
    EXPECT_FALSE(kit::NibRegistry::shared().instantiateController(QStringLiteral("Main"), QStringLiteral("Main")));
}

} // namespace
} // namespace velora
