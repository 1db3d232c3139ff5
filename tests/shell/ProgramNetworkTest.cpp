#include "Program/Program.h"

#include "Application/VeloraApplication.h"
#include "Preferences/UserDefaults.h"
#include "Service/Service.h"
#include "Service/ServiceInjectable.h"
#include "Shell/MainWindowService.h"
#include "Tolvek/DockTile.h"
#include "foundation/HttpClient.h"
#include "kit/Window.h"
#include "navigation/MainWindowController.h"
#include "resources/Resources.h"
#include "rx/Schedulers.h"
#include "rx/TestScheduler.h"
#include "support/FakeReachability.h"
#include "support/FakeScreenMonitor.h"
#include "support/FakeSecretStore.h"
#include "support/FakeSleepMonitor.h"
#include "support/FixtureServer.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velora {
namespace {

using namespace std::chrono_literals;

// The program started as its autostart entry starts it, or plainly, over a network that is down
// at the start and comes up later, as at a login. Its container, scene and window service are the
// program's own; the catalogue answers on loopback, and the program's timers run on virtual time.
struct Start {
    static constexpr const char* sectionsPath = "/api/v1/sections";

    explicit Start(bool loginItem)
    {
        // While the network is down every request fails: an error answer, which nothing retries.
        server.setReply(sectionsPath, test::FixtureServer::Reply(503));
        qputenv("VELORA_CATALOGUE_URL", server.url().toString().toUtf8());
        Service::Environment environment;
        environment.defaults = defaults;
        environment.http = std::make_shared<HttpClient>(rx::Schedulers::main());
        environment.cachesFolder = dir.filePath(QStringLiteral("caches"));
        environment.reachability = reachability;
        environment.sleepMonitor = std::make_shared<test::FakeSleepMonitor>();
        environment.screenMonitor = std::make_shared<test::FakeScreenMonitor>();
        container = std::make_unique<Service>(std::move(environment));
        qunsetenv("VELORA_CATALOGUE_URL");
        defaults->setIsFirstLaunch(false);
        ServiceInjectable::registerContainer(container.get());
        registerInterfaces(&scene, *container);

        MainWindowService::Environment shell;
        shell.preferences = container->preferences();
        shell.router = [this] { return container->router(); };
        shell.application = &application;
        shell.dockTile = &dockTile;
        shell.applyDockIcon = [](bool) {};
        shell.mainScheduler = rx::Schedulers::main();
        shell.bundleIdentifier = QStringLiteral("com.oxlune.Velora");
        shell.loginItemArgument = loginItem;
        shell.postTerminateLoginItem = [](const std::optional<QString>&) {};
        service = MainWindowService::create(std::move(shell));
        service->applicationDidFinishLaunching();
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
    std::shared_ptr<UserDefaults> defaults = UserDefaults::create(
        std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("defaults.json"))), std::make_shared<test::FakeSecretStore>());
    std::shared_ptr<test::FakeReachability> reachability = std::make_shared<test::FakeReachability>(false);
    std::unique_ptr<Service> container;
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

} // namespace
} // namespace velora
