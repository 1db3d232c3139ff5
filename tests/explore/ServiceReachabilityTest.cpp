#include "Cachory/Cachory.h"
#include "ExploreFixture.h"
#include "Fotrel/DefaultFotrel.h"
#include "Fotrel/ProgressiveLoader.h"
#include "Networking/Provider.h"
#include "data/Network/VeloraNetworkService.h"
#include "data/Repository/Repository.h"
#include "data/Storage/RealmStorageService.h"
#include "foundation/EndpointPolicy.h"
#include "foundation/HttpClient.h"
#include "foundation/NotificationCenter.h"
#include "foundation/ServiceReachability.h"
#include "kit/ImageView.h"
#include "kit/Window.h"
#include "navigation/MainViewController.h"
#include "player/QueueWorker.h"
#include "rx/BehaviorSubject.h"
#include "screens/explore/CategoryViewModel.h"
#include "screens/explore/ExploreViewController.h"
#include "screens/explore/ExploreViewModel.h"
#include "support/FakePictureLoader.h"
#include "support/FakeScreenMonitor.h"
#include "support/FakeSleepMonitor.h"
#include "support/ForeignListener.h"
#include "support/ServedCatalogue.h"
#include "support/TestSupport.h"
#include "support/UnansweringListener.h"
#include "support/ChildProcess.h"

#include <QLabel>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QApplication>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <set>
#include <mutex>
#include <thread>
#include <cstring>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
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
    std::string bannerText() const { return window->bannerText(); }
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
        std::string bannerText() const
        {
            const auto* text = controller->view()->findChild<QLabel*>(QStringLiteral("issuesText"));
            // Whole: the banner is as wide as what it says.
            EXPECT_GE(text->width(), text->sizeHint().width());
            return text->text().toStdString();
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
    const test::ReservedNamesAnswered otherComputers;
    using enum UnreachableReason;
    struct Case {
        const char* name;
        const char* service;
        std::optional<uint> owner;
        bool networkUp;
        std::optional<UnreachableReason> unreachable;
    };
    const Case cases[] = {
        {"another user's listener", "http://127.0.0.1:18300/", other, true, serviceOfAnotherUser},
        {"another user's listener, by name", "http://localhost:18300/", other, true, serviceOfAnotherUser},
        {"this user's listener", "http://127.0.0.1:18300/", me, true, std::nullopt},
        {"nobody listens: a stopped service", "http://127.0.0.1:18300/", std::nullopt, true, serviceNotRunning},
        {"nobody listens, by name", "http://localhost:18300/", std::nullopt, true, serviceNotRunning},
        {"https", "https://127.0.0.1:18300/", other, true, std::nullopt},
        {"another host", "http://catalogue.example:18300/", other, true, std::nullopt},
        {"this user's listener, network down", "http://127.0.0.1:18300/", me, false, std::nullopt},
        {"this user's listener by name, network down", "http://localhost:18300/", me, false, std::nullopt},
        {"another user's listener, network down", "http://127.0.0.1:18300/", other, false, serviceOfAnotherUser},
        {"nobody listens, network down", "http://127.0.0.1:18300/", std::nullopt, false, serviceNotRunning},
        {"https, network down", "https://127.0.0.1:18300/", me, false, noNetwork},
        {"another host, network down", "http://catalogue.example:18300/", me, false, noNetwork},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto scheduler = rx::TestScheduler::create();
        CataloguePort port;
        port.owner = c.owner;
        ServiceReachability reachability(std::make_shared<test::FakeReachability>(c.networkUp), QUrl(c.service), scheduler);
        EXPECT_EQ(reachability.isReachable(), !c.unreachable);
        if (c.unreachable) {
            EXPECT_EQ(reachability.reason(), *c.unreachable);
        }
    }
}

// While the catalogue's port is another user's the category shows its offline placeholder and the
// port is asked again on a timer; while it is this user's nothing is asked until a call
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
    // The service stopping leaves it unreachable, whatever the network says; the recheck tells why.
    std::vector<UnreachableReason> reasons;
    reachability->reasonChanges().subscribe([&](UnreachableReason why) { reasons.push_back(why); }).disposed(bag);
    port.owner = std::nullopt;
    fakes.scheduler->advanceTo(1203s);
    EXPECT_EQ(changes, (std::vector<bool>{true, false, true, false})) << "nobody listens: not running";
    EXPECT_EQ(reasons, std::vector<UnreachableReason>{UnreachableReason::serviceNotRunning});
    port.owner = me;
    fakes.scheduler->advanceTo(1205s);
    EXPECT_EQ(changes, (std::vector<bool>{true, false, true, false})) << "the second look waits four seconds";
    fakes.scheduler->advanceTo(1206s);
    EXPECT_EQ(changes, (std::vector<bool>{true, false, true, false, true}));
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

// The banner says why: a catalogue on this computer is not running or is another user's, whatever
// the network says; one elsewhere has no internet connection.
TEST(ServiceReachability, ACatalogueOnThisComputerFollowsThisUsersListenerAndOneElsewhereTheNetwork)
{
    enum class Listener { mine, anotherUsers, none };
    const char* const notRunning = "The catalogue service on this computer is not running";
    const char* const anotherUsers = "The catalogue service on this computer is another user's";
    const char* const noInternet = "No internet connection";
    struct Case {
        bool networkUp;
        Listener listener;
        bool onThisComputer;
        // What the banner says; none where the catalogue is reachable.
        const char* banner;
    };
    const Case cases[] = {
        {true, Listener::mine, true, nullptr},
        {true, Listener::anotherUsers, true, anotherUsers},
        {true, Listener::none, true, notRunning},
        {false, Listener::mine, true, nullptr},
        {false, Listener::anotherUsers, true, anotherUsers},
        {false, Listener::none, true, notRunning},
        {true, Listener::mine, false, nullptr},
        {true, Listener::anotherUsers, false, nullptr},
        {true, Listener::none, false, nullptr},
        {false, Listener::mine, false, noInternet},
        {false, Listener::anotherUsers, false, noInternet},
        {false, Listener::none, false, noInternet},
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
        expectSeen(program, !c.banner);
        if (c.banner) {
            EXPECT_EQ(program.bannerText(), c.banner);
        }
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

namespace {

// Pumps the event loop and runs what is due now on `scheduler` until `condition` holds.
bool pumpUntil(const rx::TestSchedulerPtr& scheduler, const std::function<bool()>& condition)
{
    return test::waitUntil([&] {
        scheduler->advanceBy(0ms);
        return condition();
    });
}

} // namespace

// This user's service stopping gives no event, and nothing looks on a timer while it is reachable:
// the first request whose connection is refused has it judged again at once, and its return is
// found by the recheck. A failed request to another service changes nothing.
TEST(ServiceReachability, ARefusedConnectionToThisUsersServiceHasItJudgedAgainAtOnce)
{
    setSocketTablesSource({});
    const auto scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope(scheduler);
    auto service = std::make_unique<QTcpServer>();
    ASSERT_TRUE(service->listen(QHostAddress::LocalHost));
    const quint16 port = service->serverPort();
    auto elsewhereService = std::make_unique<QTcpServer>();
    ASSERT_TRUE(elsewhereService->listen(QHostAddress::LocalHost));
    const QUrl otherService(QStringLiteral("http://127.0.0.1:%1/").arg(elsewhereService->serverPort()));
    elsewhereService.reset();
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    ServiceReachability reachability(std::make_shared<test::FakeReachability>(true), url, scheduler);
    std::vector<bool> changes;
    rx::DisposeBag bag;
    reachability.changes().subscribe([&](bool reachable) { changes.push_back(reachable); }).disposed(bag);
    EXPECT_TRUE(reachability.isReachable());

    service.reset();
    scheduler->advanceTo(600s);
    EXPECT_TRUE(changes.empty()) << "stopping gives no event, and nothing is asked on a timer";

    HttpClient client(scheduler);
    const auto refused = [&](const QUrl& at) {
        HttpRequest request;
        request.url = at.resolved(QUrl(QStringLiteral("api/v1/categories/k")));
        auto failed = std::make_shared<bool>(false);
        client.request(request).subscribe([](const HttpResponse&) {}, [failed](std::exception_ptr) { *failed = true; }).disposed(bag);
        EXPECT_TRUE(pumpUntil(scheduler, [&] { return *failed; }));
    };
    refused(otherService);
    EXPECT_TRUE(changes.empty()) << "another port's failure";
    refused(url);
    EXPECT_EQ(changes, std::vector<bool>{false});
    EXPECT_EQ(reachability.reason(), UnreachableReason::serviceNotRunning);

    QTcpServer again;
    ASSERT_TRUE(again.listen(QHostAddress::LocalHost, port));
    scheduler->advanceTo(601999ms);
    EXPECT_EQ(changes, std::vector<bool>{false});
    scheduler->advanceTo(602s);
    EXPECT_EQ(changes, (std::vector<bool>{false, true})) << "found on the recheck two seconds after it went";
}

// A connection to this user's own listener that is neither made nor refused (the loopback link
// down, or a listener that takes none) has the service counted unreachable as the request fails,
// within seconds, and the banner and the console say that it runs but cannot be connected to, not
// that nobody listens. A connection made at a recheck brings it back.
TEST(ServiceReachability, AServiceThatListensButCannotBeConnectedToIsSaidSoUntilAConnectionIsMade)
{
    setSocketTablesSource({});
    test::UnansweringListener listener;
    if (!listener.isFull())
        GTEST_SKIP() << "no listener could be made whose queue drops connections";
    const auto scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope(scheduler);
    const test::ConsoleCapture console;
    const auto reachability =
        std::make_shared<ServiceReachability>(std::make_shared<test::FakeReachability>(true), listener.url(), scheduler);
    Program::MainWindowContent window(reachability);
    std::vector<bool> changes;
    rx::DisposeBag bag;
    reachability->changes().subscribe([&](bool reachable) { changes.push_back(reachable); }).disposed(bag);
    ASSERT_TRUE(reachability->isReachable());

    HttpClient client(scheduler);
    HttpRequest request;
    request.url = listener.url().resolved(QUrl(QStringLiteral("api/v1/search?q=sea")));
    bool failed = false;
    client.request(request).subscribe([](const HttpResponse&) {}, [&](std::exception_ptr) { failed = true; }).disposed(bag);
    QCoreApplication::processEvents();
    scheduler->advanceTo(5s);
    EXPECT_TRUE(pumpUntil(scheduler, [&] { return failed; }));
    EXPECT_EQ(changes, std::vector<bool>{false});
    EXPECT_EQ(reachability->reason(), UnreachableReason::serviceCannotConnect);
    scheduler->advanceTo(6s);
    EXPECT_TRUE(pumpUntil(scheduler, [&] { return window.bannerShown(); })) << "slid in before the first recheck";
    EXPECT_EQ(window.bannerText(), "The catalogue service on this computer runs, but cannot be connected to");
    EXPECT_TRUE(console.contains(QStringLiteral("listens, but no connection to it could be made")))
        << console.lines().join('\n').toStdString();
    EXPECT_FALSE(console.contains(QStringLiteral("No service of this user listens")));

    scheduler->advanceTo(7s);
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, std::vector<bool>{false}) << "still no connection at the first recheck";
    listener.open();
    scheduler->advanceTo(11s);
    EXPECT_TRUE(pumpUntil(scheduler, [&] { return changes.size() == 2; }));
    EXPECT_EQ(changes, (std::vector<bool>{false, true})) << "a connection made at the next recheck";
}

namespace {

// Set in the copy of this program that runs in a network namespace of its own.
constexpr char inOwnNetwork[] = "VELORA_TEST_IN_OWN_NETWORK";

// Sets the loopback interface of this process's network up or down.
bool setLoopback(bool up)
{
    const int descriptor = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool done = descriptor >= 0 && ::ioctl(descriptor, SIOCGIFFLAGS, &request) == 0;
    if (done) {
        request.ifr_flags = short(up ? request.ifr_flags | IFF_UP : request.ifr_flags & ~IFF_UP);
        done = ::ioctl(descriptor, SIOCSIFFLAGS, &request) == 0;
    }
    if (descriptor >= 0)
        ::close(descriptor);
    return done;
}

} // namespace

// Run by the test below, in a network of its own whose loopback link it takes down and up.
TEST(ServiceReachability, InItsOwnNetworkTheLoopbackLinkDownIsSaidAsSuch)
{
    if (!qEnvironmentVariableIsSet(inOwnNetwork))
        GTEST_SKIP() << "run by ServiceReachability.TheLoopbackLinkDownIsSaidAsSuch in a network namespace of its own";
    setSocketTablesSource({});
    ASSERT_TRUE(setLoopback(true));
    QTcpServer service;
    ASSERT_TRUE(service.listen(QHostAddress::LocalHost));
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/").arg(service.serverPort()));
    const auto scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope(scheduler);
    const test::ConsoleCapture console;
    ServiceReachability reachability(std::make_shared<test::FakeReachability>(true), url, scheduler);
    ASSERT_TRUE(reachability.isReachable());

    ASSERT_TRUE(setLoopback(false));
    EXPECT_TRUE(pumpUntil(scheduler, [&] { return !reachability.isReachable(); })) << "at once, as the kernel announces it";
    HttpClient client(scheduler);
    HttpRequest request;
    request.url = url.resolved(QUrl(QStringLiteral("api/v1/search?q=sea")));
    std::optional<QString> failed;
    rx::DisposeBag bag;
    client.request(request)
        .subscribe([](const HttpResponse&) {}, [&](std::exception_ptr error) { failed = describe(error); })
        .disposed(bag);
    QCoreApplication::processEvents();
    scheduler->advanceTo(5s);
    EXPECT_TRUE(pumpUntil(scheduler, [&] { return failed.has_value(); }));
    EXPECT_FALSE(reachability.isReachable());
    EXPECT_EQ(reachability.reason(), UnreachableReason::linkDown);
    EXPECT_TRUE(console.contains(QStringLiteral("this computer's loopback link is down"))) << console.lines().join('\n').toStdString();
    EXPECT_FALSE(console.contains(QStringLiteral("No service of this user listens")));

    ASSERT_TRUE(setLoopback(true));
    EXPECT_TRUE(pumpUntil(scheduler, [&] { return reachability.isReachable(); })) << "at once, as the kernel announces it";
    EXPECT_FALSE(console.contains(QStringLiteral("no connection to it could be made")));
}

// With the service running and this computer's loopback link down, the service is unreachable
// for that reason as the link goes, a request to it fails within seconds, and it is reachable
// again as the link comes up.
// Where the machine gives a user and network namespace; a container may not.
TEST(ServiceReachability, TheLoopbackLinkDownIsSaidAsSuch)
{
    if (qEnvironmentVariableIsSet(inOwnNetwork))
        GTEST_SKIP() << "the copy in a network of its own runs the test above";
    if (test::ChildProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-rn"), QStringLiteral("true")}) != 0)
        GTEST_SKIP() << "this machine gives no user and network namespace of one's own (unshare -rn), as a container may not";
    qputenv(inOwnNetwork, "1");
    const int status = test::ChildProcess::execute(
        QStringLiteral("unshare"),
        {QStringLiteral("-rn"), QCoreApplication::applicationFilePath(),
         QStringLiteral("--gtest_filter=ServiceReachability.InItsOwnNetworkTheLoopbackLinkDownIsSaidAsSuch")});
    qunsetenv(inOwnNetwork);
    EXPECT_EQ(status, 0);
}

namespace {

const char* const natureCatalogue = R"({
  "images": [
    {"id": "img-a", "tags": [], "palette": {"dominant": "#0000ff", "bottom": "#000080"}},
    {"id": "img-b", "tags": [], "palette": {"dominant": "#00ff00", "bottom": "#008000"}}
  ],
  "collections": [
    {"id": "cln-sea", "title": "Sea", "images": ["img-a"]},
    {"id": "cln-woods", "title": "Woods", "images": ["img-b"]}
  ],
  "categories": [{"id": "cat-nature", "title": "Nature", "collections": ["cln-sea", "cln-woods"]}],
  "sections": [{"id": "sec-1", "style": "grid", "order": 1, "segments": [{"type": "category", "id": "cat-nature"}]}]
})";

} // namespace

// The program's catalogue client and store over a served catalogue, with one category's preview
// stored as the sections leave it.
struct ServedCategory {
    explicit ServedCategory(test::ExploreFakes& fakes)
        : reachability(std::make_shared<ServiceReachability>(fakes.reachability, catalogue.baseUrl(), fakes.scheduler))
        , services(fakes.services())
    {
        const auto storage = std::make_shared<RealmStorageService>();
        auto stored = std::make_shared<std::atomic<bool>>(false);
        storage
            ->performReportingEnd<bool>(
                [&](const bool&) { storage->create(test::segment("cat-nature", SegmentType::category), true); },
                [stored](std::exception_ptr) { *stored = true; })
            .onNext(true);
        EXPECT_TRUE(test::waitUntil([&] { return stored->load(); }));
        services.reachability = reachability;
        services.repository = Repository::create(
            storage,
            std::make_shared<VeloraNetworkService>(
                std::make_shared<Provider>(token.asObservable(), std::make_shared<HttpClient>(fakes.scheduler), catalogue.baseUrl())),
            reachability);
    }

    bool systemTables = (setSocketTablesSource({}), true);
    test::ServedCatalogue catalogue{natureCatalogue};
    std::shared_ptr<ServiceReachability> reachability;
    rx::BehaviorSubject<std::optional<QString>> token{QString::fromLatin1(test::ServedCatalogue::kToken)};
    ExploreServices services;
};

// The category's screen model, driven as its screen drives it.
struct OpenCategory {
    explicit OpenCategory(ServedCategory& served) : model(QStringLiteral("cat-nature"), served.services)
    {
        model.collections().drive([this](const CategoryViewModel::Elements& items) { shown = items.size(); }).disposed(bag);
        model.isPlaceholderHidden().drive([this](bool hidden) { placeholderHidden = hidden; }).disposed(bag);
    }
    CategoryViewModel model;
    std::size_t shown = 0;
    std::optional<bool> placeholderHidden;
    rx::DisposeBag bag;
};

// A category the program never loaded, opened while this user's service is stopped, shows its
// offline placeholder; the service started again, the category loads on the recheck, without
// the screen being opened again. The catalogue, its client and the store are the program's.
TEST(ServiceReachability, ACategoryNotLoadedBeforeLoadsWhenThisUsersServiceStartsAgain)
{
    test::ExploreFakes fakes;
    ServedCategory served(fakes);
    const auto& reachability = served.reachability;
    ASSERT_TRUE(reachability->isReachable());

    served.catalogue.stop();
    fakes.scheduler->advanceTo(300s);
    ASSERT_TRUE(reachability->isReachable()) << "nothing is asked on a timer while it is reachable";
    const OpenCategory screen(served);
    EXPECT_TRUE(pumpUntil(fakes.scheduler, [&] { return screen.placeholderHidden == false; })) << "the offline placeholder";
    EXPECT_FALSE(reachability->isReachable());
    EXPECT_EQ(reachability->reason(), UnreachableReason::serviceNotRunning);
    EXPECT_EQ(screen.shown, 0u);

    served.catalogue.restart();
    fakes.scheduler->advanceBy(2s);
    EXPECT_TRUE(pumpUntil(fakes.scheduler, [&] { return screen.shown == 2; })) << "the category's two collections";
    EXPECT_EQ(screen.placeholderHidden, true);
}

// While this user's service is down the port is asked 2 s after it went, then after twice the
// wait before, at most a minute apart; once found, nothing more, and going again starts over.
TEST(ServiceReachability, WhileTheServiceIsDownItIsAskedLessOftenTheLongerItStaysDown)
{
    const auto scheduler = rx::TestScheduler::create();
    CataloguePort port;
    ServiceReachability reachability(std::make_shared<test::FakeReachability>(true), here, scheduler);
    EXPECT_FALSE(reachability.isReachable());
    const auto looksUntil = [&](std::chrono::seconds end) {
        std::vector<long> at;
        for (int reads = port.reads; scheduler->now() - rx::TimePoint{} < end; reads = port.reads) {
            scheduler->advanceBy(1s);
            if (port.reads != reads)
                at.push_back(std::chrono::duration_cast<std::chrono::seconds>(scheduler->now() - rx::TimePoint{}).count());
        }
        return at;
    };
    // Waits of 2, 4, 8, 16, 32, 60, 60 and 60 s.
    EXPECT_EQ(looksUntil(300s), (std::vector<long>{2, 6, 14, 30, 62, 122, 182, 242}));
    port.owner = me;
    EXPECT_EQ(looksUntil(310s), std::vector<long>{302});
    EXPECT_TRUE(reachability.isReachable());
    EXPECT_TRUE(looksUntil(900s).empty()) << "reachable: never asked on a timer";

    port.owner = other;
    EXPECT_FALSE(mayReach(QUrl(QStringLiteral("http://127.0.0.1:18300/api/v1/sections"))));
    scheduler->advanceBy(0s);
    EXPECT_FALSE(reachability.isReachable());
    EXPECT_EQ(looksUntil(960s), (std::vector<long>{902, 906, 914, 930}));
}

// The run command writes the address of the service it started whole under another name and moves
// it in place; a file written in place counts too. Either has the port asked at once, while the
// service is down; while it is reachable the file is not watched.
TEST(ServiceReachability, TheAddressFileWrittenHasTheServiceJudgedAgainAtOnce)
{
    struct Case {
        const char* name;
        bool inPlace;
    };
    for (const Case& c : {Case{"moved in place", false}, Case{"written in place", true}}) {
        SCOPED_TRACE(c.name);
        const auto scheduler = rx::TestScheduler::create();
        CataloguePort port;
        QTemporaryDir data;
        const QString file = data.filePath(QStringLiteral("catalogue-address"));
        const auto write = [&](const QString& path) {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write("http://127.0.0.1:18300/\n");
        };
        if (c.inPlace) {
            write(file);
        }
        ServiceReachability reachability(std::make_shared<test::FakeReachability>(true), here, scheduler, file);
        ASSERT_FALSE(reachability.isReachable());
        scheduler->advanceBy(1s);
        port.owner = me;
        if (c.inPlace) {
            write(file);
        } else {
            write(data.filePath(QStringLiteral(".catalogue-address.tmp")));
            ASSERT_TRUE(QDir(data.path()).rename(QStringLiteral(".catalogue-address.tmp"), QStringLiteral("catalogue-address")));
        }
        EXPECT_TRUE(test::waitUntil([&] { return reachability.isReachable(); })) << "without waiting for the look at 2 s";
        EXPECT_EQ(scheduler->now() - rx::TimePoint{}, rx::Duration(1s));

        // Reachable: the file's changes wake nothing.
        const int reads = port.reads;
        port.owner = std::nullopt;
        write(file);
        test::waitUntil([] { return false; }, 200ms);
        EXPECT_EQ(port.reads, reads);
        EXPECT_TRUE(reachability.isReachable());
    }
}

namespace {

// This process's open descriptors with what each is open on.
std::set<std::pair<QString, QString>> openDescriptors()
{
    std::set<std::pair<QString, QString>> open;
    for (const QFileInfo& each : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System))
        open.emplace(each.fileName(), each.symLinkTarget());
    return open;
}

// The messages Qt says while it lives.
struct QtMessagesHeard {
    QtMessagesHeard() { previous = qInstallMessageHandler(&QtMessagesHeard::hear); }
    ~QtMessagesHeard() { qInstallMessageHandler(previous); }
    static void hear(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        const std::lock_guard lock(mutex);
        said.append(message);
    }
    std::string all() const
    {
        const std::lock_guard lock(mutex);
        return said.join(QLatin1Char('\n')).toStdString();
    }
    static inline std::mutex mutex;
    static inline QStringList said;
    QtMessageHandler previous = nullptr;
};

} // namespace

// The last hold on it may go on any thread (a store's worker drops the repository that holds it):
// what watches the links, the address file and the port still ends on the thread that built it,
// whose event loop goes on sound, with descriptors numbered as those were among what it waits on.
TEST(ServiceReachability, LetGoOnAnotherThreadItsWatchersEndOnTheThreadThatBuiltThem)
{
    const auto scheduler = rx::TestScheduler::create();
    CataloguePort port;
    QTemporaryDir data;
    QtMessagesHeard::said.clear();
    const QtMessagesHeard heard;
    const auto before = openDescriptors();
    auto reachability = std::make_shared<ServiceReachability>(std::make_shared<test::FakeReachability>(true), here,
                                                              scheduler, data.filePath(QStringLiteral("catalogue-address")));
    ASSERT_FALSE(reachability->isReachable()) << "unreachable, so its address file is watched";
    std::set<std::pair<QString, QString>> its;
    std::ranges::set_difference(openDescriptors(), before, std::inserter(its, its.end()));
    ASSERT_FALSE(its.empty()) << "a link watcher and a file watcher";

    std::thread([held = std::move(reachability)]() mutable { held.reset(); }).join();
    ASSERT_EQ(heard.all(), "") << "let go on another thread";
    // Descriptors it closes are taken again at once, and have something to read.
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    ASSERT_EQ(::write(pair[1], "x", 1), 1);
    EXPECT_TRUE(test::waitUntil([&] {
        const auto open = openDescriptors();
        return std::none_of(its.begin(), its.end(), [&](const auto& one) { return open.contains(one); });
    })) << "its descriptors were left open";
    QCoreApplication::processEvents();
    ::close(pair[0]);
    ::close(pair[1]);
    EXPECT_EQ(heard.all(), "");
}

// A request answered by this user's service while it counts as unreachable has it judged again at
// once, as a refused one does: the service started by hand is seen at the first use.
TEST(ServiceReachability, AnAnswerFromTheServiceWhileItCountsAsDownHasItJudgedAgainAtOnce)
{
    setSocketTablesSource({});
    const auto scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope(scheduler);
    test::ServedCatalogue catalogue(R"({"images": [], "collections": [], "categories": [], "sections": []})");
    catalogue.stop();
    ServiceReachability reachability(std::make_shared<test::FakeReachability>(true), catalogue.baseUrl(), scheduler);
    ASSERT_FALSE(reachability.isReachable());
    HttpClient client(scheduler);
    rx::DisposeBag bag;
    const auto ask = [&] {
        HttpRequest request;
        request.url = catalogue.baseUrl().resolved(QUrl(QStringLiteral("api/v1/sections")));
        auto ended = std::make_shared<bool>(false);
        client.request(request)
            .subscribe([](const HttpResponse&) {}, [ended](std::exception_ptr) { *ended = true; }, [ended] { *ended = true; })
            .disposed(bag);
        EXPECT_TRUE(pumpUntil(scheduler, [&] { return *ended; }));
    };
    ask();
    EXPECT_FALSE(reachability.isReachable());
    catalogue.restart();
    ask();
    EXPECT_TRUE(pumpUntil(scheduler, [&] { return reachability.isReachable(); }));
    EXPECT_EQ(scheduler->now() - rx::TimePoint{}, rx::Duration(0s)) << "no look on the timer was needed";
}

// The return is found half a second after the screen's own load failed: inside the second in
// which a read takes one download. The return still loads the category.
TEST(ServiceReachability, AReturnFoundJustAfterAFailedLoadStillLoadsTheCategory)
{
    test::ExploreFakes fakes;
    ServedCategory served(fakes);
    const auto& reachability = served.reachability;
    served.catalogue.stop();
    fakes.scheduler->advanceTo(300s);
    {
        // Another screen's failed load has the service judged stopped at 300 s; looks follow at 302 s and 306 s.
        CategoryViewModel earlier(QStringLiteral("cat-nature"), served.services);
        rx::DisposeBag bag;
        earlier.collections().drive([](const CategoryViewModel::Elements&) {}).disposed(bag);
        ASSERT_TRUE(pumpUntil(fakes.scheduler, [&] { return !reachability->isReachable(); }));
    }

    fakes.scheduler->advanceTo(305500ms);
    int refused = 0;
    const rx::Disposable counting = NotificationCenter::defaultCenter()
                                        .notifications(HttpClient::connectionFailedNotification)
                                        .subscribe([&](const Notification&) { ++refused; });
    const OpenCategory screen(served);
    EXPECT_TRUE(pumpUntil(fakes.scheduler, [&] { return screen.placeholderHidden == false && refused == 1; }))
        << "the offline placeholder, after the screen's own load was refused";
    counting.dispose();

    served.catalogue.restart();
    fakes.scheduler->advanceTo(306s);
    ASSERT_TRUE(reachability->isReachable()) << "the look at 306 s finds the service";
    fakes.scheduler->advanceTo(312s);
    EXPECT_TRUE(pumpUntil(fakes.scheduler, [&] { return screen.shown == 2; })) << "the category's two collections";
    EXPECT_EQ(screen.placeholderHidden, true);
}

namespace {

// Two collections in a grid, each shown by a picture of its own colour that the service serves.
const char* const picturedCatalogue = R"({
  "images": [
    {"id": "img-blue", "tags": [], "palette": {"dominant": "#0000ff", "bottom": "#000080"}},
    {"id": "img-green", "tags": [], "palette": {"dominant": "#00ff00", "bottom": "#008000"}}
  ],
  "collections": [
    {"id": "cln-sea", "title": "Sea", "thumbnail": "img-blue", "images": ["img-blue"]},
    {"id": "cln-woods", "title": "Woods", "thumbnail": "img-green", "images": ["img-green"]}
  ],
  "categories": [],
  "sections": [{"id": "sec-1", "style": "grid", "title": "Popular", "order": 1,
                "segments": [{"type": "collection", "id": "cln-sea"}, {"type": "collection", "id": "cln-woods"}]}]
})";

void servePictures(const QDir& root)
{
    for (const auto& [id, colour] : {std::pair{"img-blue", QColor(Qt::blue)}, std::pair{"img-green", QColor(Qt::green)}}) {
        ASSERT_TRUE(root.mkpath(QStringLiteral("pictures/%1").arg(id)));
        QImage picture(640, 480, QImage::Format_RGB32);
        picture.fill(colour);
        for (const char* kind : {"small", "medium", "large", "original"})
            ASSERT_TRUE(picture.save(root.filePath(QStringLiteral("pictures/%1/%2.jpg").arg(id, kind)), "JPEG"));
    }
}

} // namespace

// The Explore screen opened while this user's service is stopped, its sections stored by an
// earlier run and their pictures never loaded: the cells stay blank. The service started again,
// each cell shows its picture, with no action of the user. The catalogue, its client, the store
// and the picture manager are the program's.
TEST(ServiceReachability, PicturesThatFailedWhileTheServiceWasStoppedShowWhenItReturns)
{
    test::startFrameworks();
    test::ExploreFakes fakes;
    setSocketTablesSource({});
    test::ServedCatalogue catalogue(picturedCatalogue, servePictures);
    const auto reachability = std::make_shared<ServiceReachability>(fakes.reachability, catalogue.baseUrl(), fakes.scheduler);
    const auto http = std::make_shared<HttpClient>(fakes.scheduler);
    const rx::BehaviorSubject<std::optional<QString>> token{QString::fromLatin1(test::ServedCatalogue::kToken)};
    ExploreServices services = fakes.services();
    services.reachability = reachability;
    services.repository = Repository::create(
        std::make_shared<RealmStorageService>(),
        std::make_shared<VeloraNetworkService>(std::make_shared<Provider>(token.asObservable(), http, catalogue.baseUrl())),
        reachability);
    services.fotrel = DefaultFotrel::create(ProgressiveLoader::create(http),
                                            Cachory::create(fakes.dirs.root() + QStringLiteral("/caches")),
                                            DefaultFotrel::defaultMemoryCostLimit, reachability);
    {
        std::size_t stored = 0;
        rx::DisposeBag bag;
        services.repository->sections(rx::Observable<rx::Unit>::never())
            .subscribe([&](const rx::Event<std::vector<Section>>& event) {
                if (event.isNext())
                    stored = event.element().size();
            })
            .disposed(bag);
        ASSERT_TRUE(pumpUntil(fakes.scheduler, [&] { return stored == 1; })) << "the earlier run stores the sections";
    }

    catalogue.stop();
    int refused = 0;
    const rx::Disposable counting = NotificationCenter::defaultCenter()
                                        .notifications(HttpClient::connectionFailedNotification)
                                        .subscribe([&](const Notification&) { ++refused; });
    const auto controller = std::make_shared<ExploreViewController>(std::make_shared<ExploreViewModel>(services));
    kit::Window window{QRect(0, 0, 1200, 800), kit::Window::Borderless};
    window.setContentViewController(controller);
    window.show();
    // The colour in the middle of each picture the screen shows, by its strongest part.
    const auto shown = [&] {
        QApplication::processEvents();
        std::multiset<std::string> colours;
        for (const auto* view : controller->view()->findChildren<kit::ImageView*>()) {
            if (!view->isVisible() || view->image().isNull())
                continue;
            const QColor middle = view->image().pixmap(view->size()).toImage().pixelColor(view->width() / 2, view->height() / 2);
            colours.insert(middle.blue() > 200 && middle.green() < 60 ? "blue" : middle.green() > 200 && middle.blue() < 60 ? "green" : "other");
        }
        return colours;
    };
    // The sections' download and the two pictures are refused.
    EXPECT_TRUE(pumpUntil(fakes.scheduler, [&] { return refused >= 3 && !reachability->isReachable(); }));
    counting.dispose();
    test::waitUntil([] { return false; }, 200ms);
    EXPECT_EQ(shown(), std::multiset<std::string>{}) << "blank cells while the service is stopped";

    catalogue.restart();
    fakes.scheduler->advanceBy(2s);
    ASSERT_TRUE(reachability->isReachable()) << "the look 2 s after it went finds the service";
    EXPECT_TRUE(pumpUntil(fakes.scheduler, [&] { return shown() == std::multiset<std::string>{"blue", "green"}; }))
        << "each cell shows its collection's picture";
}
