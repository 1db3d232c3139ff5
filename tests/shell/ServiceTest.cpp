/*
 * Checks that the service container wires its objects together as the screens and workers expect.
 * The container tests take an `Environment` from the fixture, adjust it where needed, construct a
 * `Service` from it, then compare what the getters return by pointer identity or watch the effect
 * on a local fixture server. Some of them touch process-wide state, namely environment variables,
 * the registered container and the socket table source, which has to be set before the code that
 * reads it runs. The last test needs no container and covers equality of region values.
 */
#include "Service/Service.h"

#include "Fotrel/Fotrel.h"
#include "Fotrel/NetworkImageRequest.h"
#include "Networking/Provider.h"
#include "Networking/Velora.h"
#include "Preferences/UserDefaults.h"
#include "Workers/CacheCleaner.h"
#include "Workers/Notifier.h"
#include "account/Logout/LogoutWorker.h"
#include "account/Logout/RefusedSignInWorker.h"
#include "data/Network/NetworkActivityManager.h"
#include "foundation/EndpointPolicy.h"
#include "foundation/HttpClient.h"
#include "navigation/AnalyticsRouterDecorator.h"
#include "navigation/Router.h"
#include "player/QueueWorker.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"
#include "Service/ServiceInjectable.h"
#include "screens/explore/ExploreServices.h"
#include "screens/library/ScreenServices.h"
#include "screens/roll/RollServices.h"
#include "support/FakeReachability.h"
#include "support/FakeScreenMonitor.h"
#include "support/FakeSecretStore.h"
#include "support/FakeSleepMonitor.h"
#include "support/FixtureServer.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace velora {
namespace {

// GoogleTest constructs a new fixture for each test, so temporary folders and stored defaults
// don't carry over from one test to the next.
class ServiceTest : public ::testing::Test {
protected:
    // Each call returns new fakes and a new HTTP client but shares the fixture's `defaults`, so a
    // test can change a preference after the container is built and the container sees it.
    Service::Environment environment()
    {
        Service::Environment e;
        e.defaults = defaults;
        e.http = std::make_shared<HttpClient>(rx::Schedulers::main());
        e.cachesFolder = dir.filePath(QStringLiteral("caches"));
        e.reachability = std::make_shared<test::FakeReachability>();
        e.sleepMonitor = std::make_shared<test::FakeSleepMonitor>();
        e.screenMonitor = std::make_shared<test::FakeScreenMonitor>();
        return e;
    }

    // Members are built in this order and destroyed in reverse: `dir` must exist before
    // `defaults`, whose store takes its file path from it.
    test::TemporaryXdgDirs xdg;
    QTemporaryDir dir;
    std::shared_ptr<UserDefaults> defaults =
        UserDefaults::create(std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("defaults.json"))),
                             std::make_shared<test::FakeSecretStore>());
};

// Yields null both for an empty pointer and for an object of another type, so one null check
// covers both. The result owns nothing and is valid only while some shared pointer keeps the
// object alive.
template <class T, class U>
T* as(const std::shared_ptr<U>& pointer)
{
    return dynamic_cast<T*>(pointer.get());
}

TEST_F(ServiceTest, OnePlayerServesBothGettersAndEndsTheWorkersList)
{
    Service container(environment());
    auto* player = as<QueueWorker>(container.queuePlayer());
    ASSERT_NE(player, nullptr);
    // The two getters return different interfaces, so both are cast to the concrete type before
    // their addresses are compared.
    EXPECT_EQ(as<QueueWorker>(container.queueService()), player);

    const auto workers = container.workers();
    // Must stop the test on a mismatch, since the lines below index up to 4.
    ASSERT_EQ(workers.size(), 5u);
    EXPECT_NE(as<LogoutWorker>(workers[0]), nullptr);
    EXPECT_NE(as<RefusedSignInWorker>(workers[1]), nullptr);
    EXPECT_NE(as<CacheCleaner>(workers[2]), nullptr);
    EXPECT_NE(as<Notifier>(workers[3]), nullptr);
    EXPECT_EQ(as<QueueWorker>(workers[4]), player);
    for (const auto& worker : workers)
        EXPECT_FALSE(worker->isStarted());

    EXPECT_EQ(container.preferences(), std::static_pointer_cast<Preferences>(defaults));
    // Vector equality compares the shared pointers, so a second call has to return the same worker
    // objects in the same order, not new ones of the same types.
    EXPECT_EQ(container.workers(), workers);
    EXPECT_EQ(container.api(), container.api());
    EXPECT_EQ(container.repository(), container.repository());
    EXPECT_TRUE(container.activityManager()->isEnabled());
}

// The screens sit below the container and reach it only through its registration point: without
// one they get their empty stand-ins, with one the container's own objects.
TEST_F(ServiceTest, ScreensTakeTheRegisteredContainersServices)
{
    Service container(environment());
    // An earlier test may have built the program's shared container, which registers itself.
    DIProtocol* const before = ServiceInjectable::registered();
    ServiceInjectable::registerContainer(nullptr);
    // With nothing registered the two screens differ: this one has a null repository, while the
    // explore screen gets a usable object that isn't the container's.
    EXPECT_EQ(ScreenServices::container().repository, nullptr);
    const ExploreServices offline = ExploreServices::shared();
    ASSERT_NE(offline.repository, nullptr);
    EXPECT_NE(offline.repository, container.repository());

    ServiceInjectable::registerContainer(&container);
    const ExploreServices explore = ExploreServices::shared();
    EXPECT_EQ(explore.repository, container.repository());
    EXPECT_EQ(explore.queueService, container.queueService());
    const ScreenServices library = ScreenServices::container();
    EXPECT_EQ(library.api, container.api());
    EXPECT_EQ(library.preferences, container.preferences());
    const RollServices& roll = RollServices::defaults();
    EXPECT_EQ(roll.player, container.queuePlayer());
    EXPECT_EQ(roll.tracker, container.tracker());

    // Without a container the next read forgets those taken from this one, which goes now; set
    // defaults, even empty ones, would outlive the test.
    ServiceInjectable::registerContainer(nullptr);
    (void)RollServices::defaults();
    // The registration holds a raw pointer, so it must stop naming `container` before that local
    // is destroyed.
    ServiceInjectable::registerContainer(before);
}

TEST_F(ServiceTest, TheRouterIsBuiltOnTheFirstReadOnly)
{
    // Declared before the container because the factory captures it by reference. It stays 0
    // through construction, becomes 1 at the first `router()` and is still 1 after the second.
    int builds = 0;
    auto e = environment();
    e.makeRouter = [&builds](std::shared_ptr<TrackerServiceProtocol> tracker) {
        ++builds;
        // Delegates to the real factory, so the decorator and the router inside it, checked below,
        // are the ones the container normally gets.
        return Service::makeRouter(std::move(tracker));
    };
    Service container(std::move(e));
    EXPECT_EQ(builds, 0);
    const auto router = container.router();
    EXPECT_EQ(container.router(), router);
    EXPECT_EQ(builds, 1);
    auto* decorator = as<AnalyticsRouterDecorator>(router);
    ASSERT_NE(decorator, nullptr);
    EXPECT_NE(as<Router>(decorator->router()), nullptr);
}

TEST_F(ServiceTest, ATokenStoredLaterReachesTheCatalogueClient)
{
    test::FixtureServer server;
    // The variable is set only while the container is constructed, so the catalogue address has to
    // be picked up by then; the later request must still go to this server.
    qputenv("VELORA_CATALOGUE_URL", server.url().toString().toUtf8());
    Service container(environment());
    qunsetenv("VELORA_CATALOGUE_URL");

    // Stored after construction, so the header can carry it only if the client looks up the token
    // when it sends.
    defaults->setToken(QStringLiteral("later"));
    bool ended = false;
    // Success and failure both count as the end, since only the request the server recorded
    // matters here.
    const auto subscription = container.api()->request(Velora::sections()).subscribe(
        [](const auto&) {}, [&](std::exception_ptr) { ended = true; }, [&] { ended = true; });
    ASSERT_TRUE(test::waitUntil([&] { return ended; }));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().front().header("Authorization"), QByteArray("Bearer later"));
}

// Nothing is sent to a catalogue on this computer whose port another user's listener takes, so
// the screens are told it is offline, whatever the system network says.
TEST_F(ServiceTest, TheCatalogueOnAnotherUsersListenerCountsAsOffline)
{
    // 127.0.0.1:18300 listened on by another user, as the kernel's table lists it.
    const QByteArray table = QStringLiteral("  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid\n"
                                            "   0: 0100007F:477C 00000000:0000 0A 00000000:00000000 00:00000000 00000000 %1\n")
                                 .arg(::geteuid() + 1)
                                 .toLatin1();
    // Both are put back however the test ends, so a failure here leaks into no later test.
    struct GivenTables {
        // The source is kept and called later, so the lambda holds its own copy of the table.
        explicit GivenTables(const QByteArray& table) { setSocketTablesSource([table] { return SocketTables{table, {}}; }); }
        ~GivenTables() { setSocketTablesSource({}); }
    } const tables(table);
    // The port has to match the table's row: 18300 is 477C in hexadecimal.
    const test::SavedVariable catalogue("VELORA_CATALOGUE_URL", QStringLiteral("http://127.0.0.1:18300/"));
    auto e = environment();
    // Drops the fake so that the container must make its own reachability, the object under test.
    e.reachability.reset();
    Service container(std::move(e));
    EXPECT_FALSE(container.reachability()->isReachable());
}

// The screens' pictures go through the container's picture manager, which follows the container's
// reachability: a picture whose server could not be reached comes when the catalogue returns.
TEST_F(ServiceTest, APictureThatCouldNotBeReachedComesWhenTheCatalogueReturns)
{
    auto e = environment();
    // Kept in a local of the concrete type so the test can still switch it once the environment
    // has been moved away.
    const auto reachability = std::make_shared<test::FakeReachability>(true);
    e.reachability = reachability;
    Service container(std::move(e));
    test::FixtureServer server;
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    server.setReply("/p/small", {200, png, test::FixtureServer::Behaviour::fail});
    QMap<Image::Kind, QUrl> urls;
    // All four sizes share one address, so whichever the request picks, it meets the same reply
    // and the same request count.
    for (const auto kind : {Image::Kind::small, Image::Kind::medium, Image::Kind::large, Image::Kind::original})
        urls.insert(kind, server.url(QStringLiteral("/p/small")));
    const Image image(QStringLiteral("p"), urls, Image::Palette{QStringLiteral("#000000"), QStringLiteral("#ffffff")});

    std::vector<rx::Event<QImage>> events;
    const rx::Disposable load =
        container.fotrel()
            ->run(std::make_shared<NetworkImageRequest>(image))
            .subscribe(rx::AnyObserver<QImage>::withEventHandler([&](const rx::Event<QImage>& event) { events.push_back(event); }));
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 1; }));
    // Passes only by running out the 300 ms: neither a picture nor an error may arrive while the
    // server is failing.
    EXPECT_FALSE(test::waitUntil([&] { return !events.empty(); }, std::chrono::milliseconds(300))) << "it waits";
    // The good reply must be in place before reachability returns, or the new attempt would fail
    // like the first.
    server.setReply("/p/small", {200, png});
    // The fake started out reachable, so it has to go down first for the next line to be a real
    // change back.
    reachability->setReachable(false);
    reachability->setReachable(true);
    ASSERT_TRUE(test::waitUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events[0].element().pixelColor(4, 4), QColor(Qt::darkCyan));
    // The handler writes to `events`, which is destroyed before `container`, so the subscription
    // is ended while the vector still exists.
    load.dispose();
}

TEST_F(ServiceTest, WithoutACachesFolderPicturesGoToAnOwnerOnlySessionFolder)
{
    auto e = environment();
    e.cachesFolder.reset();
    // A plain file stands where the cache folder would go, so no folder can be created beneath it
    // and the container has to fall back.
    QFile blocker(dir.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("XDG_CACHE_HOME", blocker.fileName().toUtf8());
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    QDir(dir.path()).mkpath(QStringLiteral("run"));
    // Gives mode 0700, which the XDG base directory rules require of a runtime folder.
    QFile::setPermissions(dir.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", dir.filePath(QStringLiteral("run")).toUtf8());

    // Capturing starts before the container is built, so the single line naming the fallback
    // folder is caught.
    const test::ConsoleCapture console;
    Service container(std::move(e));
    const QString session = dir.filePath(QStringLiteral("run/Velora-caches"));
    EXPECT_EQ(console.lines().size(), 1);
    EXPECT_TRUE(console.contains(session));
    EXPECT_NE(container.cachory(), nullptr);
    // The mask must come out empty: a folder of mode 0700 gives 0, while 0755 would leave all
    // three bits set.
    EXPECT_EQ(QFileInfo(session).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
    qputenv("XDG_RUNTIME_DIR", runtime);
}

TEST(VeloraRegion, EqualityComparesCasesThenIds)
{
    struct Case {
        VeloraRegion a;
        VeloraRegion b;
        bool equal;
    };
    // The fourth row shows that an empty id doesn't make a collection equal to the library's
    // collections; the fifth tries a mixed pair the other way round.
    const std::vector<Case> cases = {
        {LibraryCollections{}, LibraryCollections{}, true},
        {CollectionRegion{"a"}, CollectionRegion{"a"}, true},
        {CollectionRegion{"a"}, CollectionRegion{"b"}, false},
        {CollectionRegion{""}, LibraryCollections{}, false},
        {LibraryCollections{}, CollectionRegion{"a"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a == c.b, c.equal);
}

} // namespace
} // namespace velora
