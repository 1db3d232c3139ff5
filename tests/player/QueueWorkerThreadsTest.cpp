/*
 * Runs the worker on its real queues, where results arrive on other threads, so the tests poll
 * with waitUntil instead of settling a scheduler. The fixture builds the worker from fakes for the
 * screens, loader, tracker, sleep and network state, and each test stores a collection, starts the
 * worker and appends the collection by its id. One test checks which queue delivers each stream,
 * one pushes commands from several threads at once, and one replaces the loader with the real one
 * over a local HTTP server. State touched by deliveries is held by shared pointers, because a
 * delivery may come after the test body has returned.
 */
#include "Cachory/Cachory.h"
#include "player/QueueWorkerFixture.h"
#include "Preferences/UserDefaults.h"
#include "fotrel/FotrelSupport.h"
#include "foundation/HttpClient.h"
#include "player/PictureLoader.h"
#include "rx/TestScheduler.h"
#include "support/FixtureServer.h"
#include "data/DataFixture.h"
#include "foundation/DefaultsStore.h"
#include "foundation/SecretStore.h"
#include "player/QueueWorker.h"
#include "support/FakePictureLoader.h"
#include "support/FakeReachability.h"
#include "support/FakeScreenMonitor.h"
#include "support/FakeSleepMonitor.h"
#include "support/FakeTrackerService.h"

#include <QFile>
#include <pthread.h>
#include <thread>

namespace velora::test {
namespace {

std::string threadName()
{
    // Linux limits a thread name to 16 bytes including the terminating zero, so the 13 characters
    // of "queue.changes" fit. The zeroed buffer makes the result an empty string if the call
    // fails.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// The worker on its real queues, as the program runs it.
class QueueWorkerThreads : public DataTest {
protected:
    std::shared_ptr<UserDefaults> settings = UserDefaults::create(
        std::make_shared<DefaultsStore>(dirs.root() + QStringLiteral("/defaults.json")), std::make_shared<MemorySecretStore>());
    std::shared_ptr<FakeScreenMonitor> screens =
        std::make_shared<FakeScreenMonitor>(QList<ScreenSnapshot>{ScreenSnapshot{1, true, false, true}, ScreenSnapshot{2, false, false, true}});
    std::shared_ptr<FakeTrackerService> tracker = std::make_shared<FakeTrackerService>();
    std::shared_ptr<FakePictureLoader> loader = std::make_shared<FakePictureLoader>();
    // Members are initialised in the order they are declared, so the worker has to stay below the
    // settings, screens, tracker and loader it is given. The nullptr takes the place of the cache,
    // which only the test with the real loader passes.
    std::shared_ptr<QueueWorker> worker =
        QueueWorker::create(service, std::make_shared<FakeSleepMonitor>(), screens, settings, loader, tracker, nullptr,
                            std::make_shared<FakeReachability>(true));

    void TearDown() override
    {
        // Ends whichever worker the member holds by now, including one a test put there itself,
        // while the store and the fakes still exist.
        endWorker(worker, *service, [] {});
    }

    std::size_t skips() const
    {
        // Counts in its own copy of the list, because waitUntil calls this repeatedly while the
        // worker is still recording events.
        const auto events = tracker->events();
        return std::size_t(std::count_if(events.begin(), events.end(),
                                         [](const auto& event) { return std::holds_alternative<TrackerService::Skip>(event); }));
    }
};

TEST_F(QueueWorkerThreads, ChangesAndDesktopsArriveOnTheirOwnQueues)
{
    // Shared with the deliveries, which may still come after the test body.
    struct Seen {
        std::mutex mutex;
        std::set<std::string> changes;
        std::set<std::string> desktops;
        // Atomic, so that the wait below can poll it without the mutex. The sets and the first
        // values are read only under the lock.
        std::atomic<int> desktopLists{0};
        std::optional<RollChanges> firstChanges;
        std::optional<QList<DesktopEntry>> firstDesktops;
    };
    const auto seen = std::make_shared<Seen>();
    worker->changes().subscribe([seen](const RollChanges& changes) {
        const std::lock_guard lock(seen->mutex);
        seen->changes.insert(threadName());
        if (!seen->firstChanges)
            seen->firstChanges = changes;
    });
    worker->desktops().subscribe([seen](const QList<DesktopEntry>& list) {
        {
            const std::lock_guard lock(seen->mutex);
            seen->desktops.insert(threadName());
            if (!seen->firstDesktops)
                seen->firstDesktops = list;
        }
        // Counted after the lock is released and the list is recorded, so a reader that sees the
        // count also finds the thread name and the first list in place.
        ++seen->desktopLists;
    });
    job([&] { service->create(collection(QStringLiteral("c"), {image("A"), image("B")}), true); });
    worker->start();
    worker->appendLiked(QStringLiteral("c"), std::nullopt, {}).onNext(rx::Unit{});
    // The first list is the empty one from before the command, so at least two are needed to know
    // that a list caused by the append has arrived as well.
    ASSERT_TRUE(waitUntil([&] { return seen->desktopLists >= 2; }));
    const std::lock_guard lock(seen->mutex);
    EXPECT_EQ(seen->changes, std::set<std::string>{"queue.changes"});
    EXPECT_EQ(seen->desktops, std::set<std::string>{"queue.desktop"});
    EXPECT_EQ(seen->firstChanges, RollChanges{}) << "two empty collections before any command";
    EXPECT_EQ(seen->firstDesktops, QList<DesktopEntry>{});
}

TEST_F(QueueWorkerThreads, CommandsPushedFromSeveralThreadsAllRun)
{
    job([&] { service->create(collection(QStringLiteral("c"), {image("A"), image("B"), image("C")}), true); });
    worker->start();
    worker->appendLiked(QStringLiteral("c"), std::nullopt, {}).onNext(rx::Unit{});
    // A rotation without a source records no Skip event, so without this map the count below would
    // stay at zero.
    const QVariantMap meta{{QStringLiteral("source"), QStringLiteral("Roll")}};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            const auto next = worker->next(meta);
            const auto status = worker->playerStatus();
            for (int i = 0; i < 10; ++i) {
                next.onNext(rx::Unit{});
                // Reads the status from the same threads to mix subscriptions with commands.
                // take(1) ends each subscription after one value, so none are left behind.
                status.take(1).subscribe([](const PlayerStatus&) {});
            }
        });
    for (auto& thread : threads)
        thread.join();
    // Two screens, same mode: one picture skipped per rotation.
    EXPECT_TRUE(waitUntil([&] { return skips() == 40 && worker->machineState() == MachineState::working(); }));
}

TEST_F(QueueWorkerThreads, TheRealLoaderBringsThePictureToBothScreens)
{
    FixtureServer server;
    QMap<Image::Kind, QUrl> urls;
    const QByteArray png = encoded(stripes(8, 6, {Qt::red, Qt::blue}));
    // Every kind gets the same bytes under its own path, so the loader finds a reply whichever
    // size it asks for.
    for (const auto kind : {Image::Kind::original, Image::Kind::medium, Image::Kind::small}) {
        const QString path = QStringLiteral("/A/%1").arg(toString(kind));
        server.setReply(path.toUtf8(), {200, png});
        urls.insert(kind, server.url(path));
    }
    const auto cachory = Cachory::create(dirs.root() + QStringLiteral("/caches"));
    // One client for the whole process, as in the program: it must outlive the event loop's last
    // deliveries. Its timeouts never run: the server answers at once.
    static const auto client = std::make_shared<HttpClient>(rx::TestScheduler::create());
    const auto loaderOverHttp = std::make_shared<PictureLoader>(cachory, client);
    // Replaces the fixture's worker, which was never started, with one that has the real loader
    // and the cache. The store, settings, screens and tracker stay the same.
    worker = QueueWorker::create(service, std::make_shared<FakeSleepMonitor>(), screens, settings, loaderOverHttp, tracker,
                                 cachory, std::make_shared<FakeReachability>(true));
    const auto latest = std::make_shared<Latest<QList<DesktopEntry>>>();
    worker->desktops().subscribe([latest](const QList<DesktopEntry>& list) { (*latest)(list); });
    job([&] { service->create(collection(QStringLiteral("c"), {catalogueImage(QStringLiteral("A"), urls)}), true); });
    worker->start();
    worker->appendLiked(QStringLiteral("c"), std::nullopt, {}).onNext(rx::Unit{});
    const auto loaded = [latest] {
        const auto list = latest->value();
        // Lists with missing files come first, so the wait goes on until both screens have a URL
        // and not just until there are two entries.
        return list && list->size() == 2 && list->at(0).url && list->at(1).url;
    };
    ASSERT_TRUE(waitUntil(loaded));
    const auto list = *latest->value();
    // One picture fills both screens, so both entries have to point to the same cached file.
    EXPECT_EQ(list[0].url, list[1].url);
    EXPECT_TRUE(QFile::exists(list[0].url->toLocalFile()));
}

} // namespace
} // namespace velora::test
