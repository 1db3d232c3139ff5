#include "Cachory/Cachory.h"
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
    std::shared_ptr<QueueWorker> worker =
        QueueWorker::create(service, std::make_shared<FakeSleepMonitor>(), screens, settings, loader, tracker, nullptr,
                            std::make_shared<FakeReachability>(true));

    std::size_t skips() const
    {
        const auto events = tracker->events();
        return std::size_t(std::count_if(events.begin(), events.end(),
                                         [](const auto& event) { return std::holds_alternative<TrackerService::Skip>(event); }));
    }
};

TEST_F(QueueWorkerThreads, ChangesAndDesktopsArriveOnTheirOwnQueues)
{
    std::mutex mutex;
    std::set<std::string> changesThreads;
    std::set<std::string> desktopThreads;
    std::atomic<int> desktopLists{0};
    worker->changes().subscribe([&](const RollChanges&) {
        const std::lock_guard lock(mutex);
        changesThreads.insert(threadName());
    });
    worker->desktops().subscribe([&](const QList<DesktopEntry>&) {
        {
            const std::lock_guard lock(mutex);
            desktopThreads.insert(threadName());
        }
        ++desktopLists;
    });
    job([&] { service->create(collection(QStringLiteral("c"), {image("A"), image("B")}), true); });
    worker->start();
    worker->appendLiked(QStringLiteral("c"), std::nullopt, {}).onNext(rx::Unit{});
    ASSERT_TRUE(waitUntil([&] { return desktopLists >= 2; }));
    const std::lock_guard lock(mutex);
    EXPECT_EQ(changesThreads, std::set<std::string>{"queue.changes"});
    EXPECT_EQ(desktopThreads, std::set<std::string>{"queue.desktop"});
}

TEST_F(QueueWorkerThreads, CommandsPushedFromSeveralThreadsAllRun)
{
    job([&] { service->create(collection(QStringLiteral("c"), {image("A"), image("B"), image("C")}), true); });
    worker->start();
    worker->appendLiked(QStringLiteral("c"), std::nullopt, {}).onNext(rx::Unit{});
    const QVariantMap meta{{QStringLiteral("source"), QStringLiteral("Roll")}};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            const auto next = worker->next(meta);
            const auto status = worker->playerStatus();
            for (int i = 0; i < 10; ++i) {
                next.onNext(rx::Unit{});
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
    for (const auto kind : {Image::Kind::original, Image::Kind::medium, Image::Kind::small}) {
        const QString path = QStringLiteral("/A/%1").arg(toString(kind));
        server.setReply(path.toUtf8(), {200, png});
        urls.insert(kind, server.url(path));
    }
    const auto cachory = Cachory::create(dirs.root() + QStringLiteral("/caches"));
    // Its timeouts never run: the server answers at once.
    const auto loaderOverHttp = std::make_shared<PictureLoader>(cachory, std::make_shared<HttpClient>(rx::TestScheduler::create()));
    worker = QueueWorker::create(service, std::make_shared<FakeSleepMonitor>(), screens, settings, loaderOverHttp, tracker,
                                 cachory, std::make_shared<FakeReachability>(true));
    std::mutex mutex;
    QList<DesktopEntry> latest;
    worker->desktops().subscribe([&](const QList<DesktopEntry>& list) {
        const std::lock_guard lock(mutex);
        latest = list;
    });
    job([&] { service->create(collection(QStringLiteral("c"), {catalogueImage(QStringLiteral("A"), urls)}), true); });
    worker->start();
    worker->appendLiked(QStringLiteral("c"), std::nullopt, {}).onNext(rx::Unit{});
    ASSERT_TRUE(waitUntil([&] {
        const std::lock_guard lock(mutex);
        return latest.size() == 2 && latest[0].url && latest[1].url;
    }));
    const std::lock_guard lock(mutex);
    EXPECT_EQ(latest[0].url, latest[1].url);
    EXPECT_TRUE(QFile::exists(latest[0].url->toLocalFile()));
}

} // namespace
} // namespace velora::test
