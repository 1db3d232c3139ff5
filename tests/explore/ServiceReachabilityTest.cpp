#include "ExploreFixture.h"
#include "data/Storage/RealmStorageService.h"
#include "foundation/EndpointPolicy.h"
#include "foundation/ServiceReachability.h"
#include "kit/Window.h"
#include "navigation/MainViewController.h"
#include "player/QueueWorker.h"
#include "screens/explore/CategoryViewModel.h"
#include "screens/explore/ExploreViewModel.h"
#include "support/FakePictureLoader.h"
#include "support/FakeScreenMonitor.h"
#include "support/FakeSleepMonitor.h"
#include "support/ForeignListener.h"

#include <QTcpServer>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

using namespace velora;
using namespace std::chrono_literals;

namespace {

const uint me = ::geteuid();
const uint other = ::geteuid() + 1;

// Port 18300 of 127.0.0.1 as the kernel's tables list it: listened on by `owner`, or by nobody.
struct CataloguePort {
    CataloguePort()
    {
        setSocketTablesSource([this] {
            ++reads;
            QByteArray tcp = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid\n";
            if (owner)
                tcp += QStringLiteral("   0: 0100007F:477C 00000000:0000 0A 00000000:00000000 00:00000000 00000000 %1\n")
                           .arg(*owner)
                           .toLatin1();
            return SocketTables{tcp, {}};
        });
    }
    ~CataloguePort() { setSocketTablesSource({}); }

    std::optional<uint> owner;
    int reads = 0;
};

// What a person sees of the catalogue's reachability: the main window's banner, the Explore
// screen's download of the sections, and the player's loads of a Roll whose one picture the
// cache lacks. All on one virtual clock; the player's store works on a queue of its own.
struct Program {
    Program(bool networkUp, const QUrl& catalogue)
        : network(std::make_shared<test::FakeReachability>(networkUp)),
          reachability(std::make_shared<ServiceReachability>(network, catalogue, fakes.scheduler))
    {
        ExploreServices services = fakes.services();
        services.reachability = reachability;
        explore = std::make_unique<ExploreViewModel>(services);
        explore->sections().drive([](const std::vector<ExploreViewModel::SectionViewModel>&) {}).disposed(bag);

        window = std::make_unique<MainWindowContent>(reachability);

        storage->perform<bool>([this](const bool&) { storage->create(test::collection(QStringLiteral("roll"), 1), true); })
            .second.onNext(true);
        worker = QueueWorker::create(storage, std::make_shared<test::FakeSleepMonitor>(),
                                     std::make_shared<test::FakeScreenMonitor>(QList<ScreenSnapshot>{ScreenSnapshot{1, true, false, true}}),
                                     fakes.preferences, loader, fakes.tracker, nullptr, reachability);
        worker->start();
        settle();
        worker->appendLiked(QStringLiteral("roll"), std::nullopt, {}).onNext(rx::Unit{});
        settle();
    }
    ~Program()
    {
        const std::weak_ptr<QueueWorker> weak = worker;
        worker.reset();
        EXPECT_TRUE(test::waitUntil([&] {
            fakes.scheduler->advanceBy(0ms);
            return drained() && weak.expired();
        }));
    }

    // Every job pushed so far has ended, committed or not.
    bool drained() const
    {
        const auto done = std::make_shared<std::atomic<bool>>(false);
        storage->performReportingEnd<bool>([](const bool&) {}, [done](std::exception_ptr) { *done = true; }).onNext(true);
        return test::waitUntil([&] { return done->load(); });
    }
    void settle()
    {
        for (int round = 0; round < 6; ++round) {
            fakes.scheduler->advanceBy(0ms);
            QCoreApplication::sendPostedEvents();
            EXPECT_TRUE(drained());
        }
    }
    void advanceTo(std::chrono::milliseconds time)
    {
        fakes.scheduler->advanceTo(time);
        settle();
    }

    bool bannerShown() const { return window->bannerShown(); }
    // Whether the player asked for the Roll's picture, which only the catalogue has.
    bool playerLoads() const { return loader->requested().contains(QStringLiteral("roll-img0")); }
    bool sectionsRefreshed() const { return fakes.repository->forces > 0; }

    // The window's content with a router that goes nowhere, in an 800 x 600 window.
    struct MainWindowContent {
        explicit MainWindowContent(std::shared_ptr<Reachability> reachability)
            : router(withOneScreen()),
              controller(std::make_shared<MainViewController>(MainViewController::Services{
                  router, authorized.asObservable(), std::move(reachability), std::make_shared<Appearance>()}))
        {
            window.setContentViewController(controller);
            window.show();
        }
        bool bannerShown() const
        {
            const auto* banner = controller->view()->findChild<QWidget*>(QStringLiteral("issuesView"));
            return !banner->isHidden() && banner->geometry().bottom() > 0;
        }
        static std::shared_ptr<test::FakeRouter> withOneScreen()
        {
            auto router = std::make_shared<test::FakeRouter>();
            router->stack = {std::make_shared<kit::ViewController>()};
            return router;
        }
        rx::PublishSubject<bool> authorized;
        std::shared_ptr<test::FakeRouter> router;
        std::shared_ptr<MainViewController> controller;
        kit::Window window{QRect(0, 0, 800, 600), kit::Window::Borderless};
    };

    test::ExploreFakes fakes;
    std::shared_ptr<test::FakeReachability> network;
    std::shared_ptr<ServiceReachability> reachability;
    rx::DisposeBag bag;
    std::unique_ptr<ExploreViewModel> explore;
    std::unique_ptr<MainWindowContent> window;
    std::shared_ptr<RealmStorageService> storage = std::make_shared<RealmStorageService>();
    std::shared_ptr<test::FakePictureLoader> loader = std::make_shared<test::FakePictureLoader>();
    std::shared_ptr<QueueWorker> worker;
};

} // namespace

TEST(ServiceReachability, AServiceOnThisComputerCountsAsReachableWhileThisUserListensThere)
{
    struct Case {
        const char* name;
        const char* service;
        std::optional<uint> owner;
        bool networkUp;
        bool reachable;
    };
    const Case cases[] = {
        {"another user's listener", "http://127.0.0.1:18300/", other, true, false},
        {"another user's listener, by name", "http://localhost:18300/", other, true, false},
        {"this user's listener", "http://127.0.0.1:18300/", me, true, true},
        {"nobody listens: a stopped service", "http://127.0.0.1:18300/", std::nullopt, true, true},
        {"https", "https://127.0.0.1:18300/", other, true, true},
        {"another host", "http://catalogue.example:18300/", other, true, true},
        {"this user's listener, network down", "http://127.0.0.1:18300/", me, false, true},
        {"this user's listener by name, network down", "http://localhost:18300/", me, false, true},
        {"nobody listens, network down", "http://127.0.0.1:18300/", std::nullopt, false, false},
        {"https, network down", "https://127.0.0.1:18300/", me, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto scheduler = rx::TestScheduler::create();
        CataloguePort port;
        port.owner = c.owner;
        ServiceReachability reachability(std::make_shared<test::FakeReachability>(c.networkUp), QUrl(c.service), scheduler);
        EXPECT_EQ(reachability.isReachable(), c.reachable);
    }
}

// While the catalogue's port is another user's the category shows its offline placeholder and the
// port is asked again every two seconds; while it is this user's nothing is asked until a call
// to it is refused.
TEST(ServiceReachability, ACategoryIsOfflineWhileAnotherUserListensAtTheCatalogue)
{
    test::ExploreFakes fakes;
    CataloguePort port;
    port.owner = other;
    auto reachability = std::make_shared<ServiceReachability>(fakes.reachability, QUrl("http://127.0.0.1:18300/"),
                                                              rx::Schedulers::main());
    ExploreServices services = fakes.services();
    services.reachability = reachability;
    CategoryViewModel model(QStringLiteral("k"), services);
    std::vector<bool> changes;
    std::vector<bool> hidden;
    rx::DisposeBag bag;
    reachability->changes().subscribe([&](bool reachable) { changes.push_back(reachable); }).disposed(bag);
    model.isPlaceholderHidden().drive([&](bool value) { hidden.push_back(value); }).disposed(bag);
    fakes.scheduler->advanceBy(1ms);
    fakes.repository->categoryEvents.onNext(rx::Event<Category>::next(Category(test::segment("k", SegmentType::category), {})));
    fakes.scheduler->advanceBy(1ms);
    EXPECT_FALSE(reachability->isReachable());
    EXPECT_EQ(hidden, std::vector<bool>{false}) << "the placeholder is shown";

    port.owner = me;
    fakes.scheduler->advanceTo(1999ms);
    EXPECT_TRUE(changes.empty());
    fakes.scheduler->advanceTo(2s);
    EXPECT_EQ(changes, std::vector<bool>{true});
    EXPECT_EQ(hidden, (std::vector<bool>{false, true}));
    EXPECT_EQ(fakes.repository->forces, 1) << "reachable again: the category is asked anew";

    const int readsWhileReachable = port.reads;
    port.owner = other;
    fakes.scheduler->advanceTo(600s);
    EXPECT_EQ(port.reads, readsWhileReachable) << "an idle program is not woken while its service is reachable";
    EXPECT_EQ(changes, std::vector<bool>{true});
    EXPECT_FALSE(mayReach(QUrl("http://127.0.0.1:18300/api/v1/sections")));
    fakes.scheduler->advanceBy(1ms);
    EXPECT_EQ(changes, (std::vector<bool>{true, false})) << "a refused call has it asked again";

    // The network going down leaves this user's own service reachable, and still nothing is asked
    // on a timer.
    port.owner = me;
    fakes.reachability->setReachable(false);
    EXPECT_EQ(changes, (std::vector<bool>{true, false, true})) << "the port is asked when the network goes";
    const int readsOffline = port.reads;
    fakes.scheduler->advanceTo(1200s);
    EXPECT_EQ(port.reads, readsOffline);
    // Coming up while another user holds the port, the listener is asked before anything is said.
    port.owner = other;
    fakes.reachability->setReachable(true);
    EXPECT_EQ(changes, (std::vector<bool>{true, false, true, false}));
    port.owner = std::nullopt;
    fakes.scheduler->advanceTo(1203s);
    EXPECT_EQ(changes, (std::vector<bool>{true, false, true, false, true})) << "nobody listens: as the network says";
}

namespace {

const QUrl here(QStringLiteral("http://127.0.0.1:18300/"));
// An address of another host.
const QUrl elsewhere(QStringLiteral("http://192.0.2.10:18300/"));

void expectSeen(const Program& program, bool reachable)
{
    EXPECT_EQ(program.reachability->isReachable(), reachable);
    EXPECT_EQ(program.bannerShown(), !reachable) << "the banner";
    EXPECT_EQ(program.playerLoads(), reachable) << "the player's loads";
    EXPECT_EQ(program.sectionsRefreshed(), reachable) << "the sections' download";
}

} // namespace

TEST(ServiceReachability, ACatalogueOnThisComputerFollowsThisUsersListenerAndOneElsewhereTheNetwork)
{
    enum class Listener { mine, anotherUsers, none };
    struct Case {
        bool networkUp;
        Listener listener;
        bool onThisComputer;
        bool reachable;
    };
    const Case cases[] = {
        {true, Listener::mine, true, true},
        {true, Listener::anotherUsers, true, false},
        {true, Listener::none, true, true},
        {false, Listener::mine, true, true},
        {false, Listener::anotherUsers, true, false},
        {false, Listener::none, true, false},
        {true, Listener::mine, false, true},
        {true, Listener::anotherUsers, false, true},
        {true, Listener::none, false, true},
        {false, Listener::mine, false, false},
        {false, Listener::anotherUsers, false, false},
        {false, Listener::none, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "network " << (c.networkUp ? "up" : "down") << ", listener "
                                        << int(c.listener) << ", catalogue " << (c.onThisComputer ? "here" : "elsewhere"));
        CataloguePort port;
        port.owner = c.listener == Listener::mine           ? std::optional<uint>(me)
                     : c.listener == Listener::anotherUsers ? std::optional<uint>(other)
                                                            : std::nullopt;
        Program program(c.networkUp, c.onThisComputer ? here : elsewhere);
        program.advanceTo(10s);
        expectSeen(program, c.reachable);
    }
}

// The same through the kernel's own answer, with real listeners.
TEST(ServiceReachability, WithTheNetworkDownARealListenerOfThisUserIsReachedAndAnotherUsersIsNot)
{
    setSocketTablesSource({});
    {
        QTcpServer service;
        ASSERT_TRUE(service.listen(QHostAddress::LocalHost));
        Program program(false, QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(service.serverPort())));
        program.advanceTo(10s);
        expectSeen(program, true);
    }
    if (!test::ForeignListener::possible())
        GTEST_SKIP() << "only root can start another user's listener";
    test::ForeignListener foreign;
    ASSERT_NE(foreign.port(), 0);
    Program program(false, QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(foreign.port())));
    program.advanceTo(10s);
    expectSeen(program, false);
    EXPECT_EQ(foreign.connections(), 0);
}

// Offline, this user's service starting is found on the next tick of the recheck; once it
// serves, the program is not woken again.
TEST(ServiceReachability, WithTheNetworkDownThisUsersServiceIsFoundWithinTwoSecondsOfItsStart)
{
    CataloguePort port;
    Program program(false, here);
    program.advanceTo(1s);
    expectSeen(program, false);
    port.owner = me;
    program.advanceTo(1999ms);
    EXPECT_FALSE(program.reachability->isReachable());
    program.advanceTo(2s);
    EXPECT_TRUE(program.reachability->isReachable());
    EXPECT_TRUE(program.playerLoads());
    EXPECT_TRUE(program.sectionsRefreshed());
    program.advanceTo(4s);
    EXPECT_FALSE(program.bannerShown());

    const int readsWhileReachable = port.reads;
    program.advanceTo(600s);
    EXPECT_EQ(port.reads, readsWhileReachable) << "an idle program is not woken";
    // Another user at the port: a call refused has it asked again.
    port.owner = other;
    EXPECT_FALSE(mayReach(QUrl(QStringLiteral("http://127.0.0.1:18300/api/v1/sections"))));
    program.advanceTo(603s);
    EXPECT_FALSE(program.reachability->isReachable());
    EXPECT_TRUE(program.bannerShown());
}
