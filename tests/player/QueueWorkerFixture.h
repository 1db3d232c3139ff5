#pragma once

#include "Preferences/UserDefaults.h"
#include "data/DataFixture.h"
#include "data/Queries/Queries.h"
#include "foundation/DefaultsStore.h"
#include "foundation/SecretStore.h"
#include "player/QueueWorker.h"
#include "player/QueueWorkerError.h"
#include "rx/Schedulers.h"
#include "rx/TestScheduler.h"
#include "support/FakeCachory.h"
#include "support/FakePictureLoader.h"
#include "support/FakeReachability.h"
#include "support/FakeScreenMonitor.h"
#include "support/FakeSleepMonitor.h"
#include "support/FakeStorageService.h"
#include "support/FakeTrackerService.h"

#include <gtest/gtest.h>

namespace velora::test {

inline ScreenSnapshot screen(std::uint32_t id, bool isMain = false)
{
    return ScreenSnapshot{id, isMain, false, true};
}

inline QVariantMap source(const QString& raw)
{
    return {{QStringLiteral("source"), raw}};
}

// The last value a stream delivered, from any thread.
template <class T>
class Latest {
public:
    void operator()(const T& value)
    {
        const std::lock_guard lock(mutex_);
        values_.push_back(value);
    }
    std::optional<T> value() const
    {
        const std::lock_guard lock(mutex_);
        return values_.empty() ? std::nullopt : std::optional<T>(values_.back());
    }
    std::vector<T> values() const
    {
        const std::lock_guard lock(mutex_);
        return values_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<T> values_;
};

// Waits until every job pushed to `storage` so far has ended, committed or not: the store may
// be one that cannot open.
inline bool drained(const StorageServiceProtocol& storage)
{
    const auto done = std::make_shared<std::atomic<bool>>(false);
    storage.performReportingEnd<bool>([](const bool&) {}, [done](std::exception_ptr) { *done = true; }).onNext(true);
    return waitUntil([&] { return done->load(); });
}

// Every test's storage service points the process's one store at the test's own folder, and
// runs its jobs on a queue of its own: a job of this test still running as the next test begins
// would read the next test's store halfway through. Drops the worker and waits until its last
// job has ended; the running job holds the worker, later ones find it gone and do nothing.
// `pump` runs whatever the fixture's own schedulers hold.
template <class Pump>
void endWorker(std::shared_ptr<QueueWorker>& worker, const StorageServiceProtocol& storage, const Pump& pump)
{
    const std::weak_ptr<QueueWorker> weak = worker;
    worker.reset();
    EXPECT_TRUE(waitUntil([&] {
        pump();
        return drained(storage) && weak.expired();
    })) << "the worker outlived its test";
    EXPECT_TRUE(drained(storage));
}

// A worker over a real store and real settings in temporary folders, fake monitors, loader and
// tracker, with the machine and the timer on virtual time. The store's jobs run on their own
// queue; `settle()` lets every hop between the two run until nothing is left to do.
class QueueWorkerTest : public DataTest {
protected:
    rx::TestSchedulerPtr scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope{scheduler};
    std::shared_ptr<DefaultsStore> defaultsStore =
        std::make_shared<DefaultsStore>(dirs.root() + QStringLiteral("/defaults.json"));
    std::shared_ptr<UserDefaults> settings = UserDefaults::create(defaultsStore, std::make_shared<MemorySecretStore>());
    std::shared_ptr<FakeScreenMonitor> screens = std::make_shared<FakeScreenMonitor>(QList<ScreenSnapshot>{screen(1, true)});
    std::shared_ptr<FakeSleepMonitor> sleep = std::make_shared<FakeSleepMonitor>();
    std::shared_ptr<FakePictureLoader> loader = std::make_shared<FakePictureLoader>();
    std::shared_ptr<FakeTrackerService> tracker = std::make_shared<FakeTrackerService>();
    std::shared_ptr<FakeReachability> reachability = std::make_shared<FakeReachability>(true);
    // The store with a disk that the test can fill; a worker uses it when made over it.
    std::shared_ptr<FakeStorageService> disk = std::make_shared<FakeStorageService>(service);
    std::shared_ptr<QueueWorker> worker;
    const Date epoch = Date::now();

    void TearDown() override
    {
        endWorker(worker, *service, [this] { scheduler->advanceBy(std::chrono::seconds(0)); });
    }

    void makeWorker(std::shared_ptr<StorageServiceProtocol> storage = nullptr)
    {
        worker = QueueWorker::create(storage ? std::move(storage) : service, sleep, screens, settings, loader, tracker, nullptr, reachability, nullptr,
                                     [this] { return now(); });
    }

    // Starts the worker and waits for the restore to end.
    void start()
    {
        if (!worker)
            makeWorker();
        worker->start();
        settle();
    }

    // Wall time that moves with the virtual clock.
    Date now() const
    {
        return epoch.addingMicroseconds(std::chrono::duration_cast<std::chrono::microseconds>(scheduler->clock()).count());
    }

    void settle()
    {
        for (int round = 0; round < 6; ++round) {
            scheduler->advanceBy(std::chrono::seconds(0));
            DataTest::settle();
        }
        scheduler->advanceBy(std::chrono::seconds(0));
    }

    void advance(double seconds)
    {
        scheduler->advanceBy(std::chrono::duration_cast<rx::Duration>(std::chrono::duration<double>(seconds)));
        settle();
    }

    // Waits for every load asked of a real loader so far: they run one after another, so they
    // have ended once one asked after them has. `cache` gets the file of that last one.
    bool loadsEnded(PictureLoaderProtocol& pictureLoader, FakeCachory& cache)
    {
        const Image fence = image(QStringLiteral("fence"));
        cache.put(fence.id(), QUrl::fromLocalFile(QStringLiteral("/cache/fence")));
        const auto ended = std::make_shared<std::atomic<bool>>(false);
        pictureLoader.load(fence).subscribe([](const Result<LoadedPicture>&) {}, [](std::exception_ptr) {},
                                            [ended] { *ended = true; });
        return waitUntil([&] {
            scheduler->advanceBy(std::chrono::seconds(0));
            return ended->load();
        });
    }

    // Collections stored as the catalogue stores them.
    void storeCollection(const Collection& stored)
    {
        job([&] { service->create(stored, true); });
    }

    // Screens 1 (main) to `count`.
    static QList<ScreenSnapshot> screenList(int count)
    {
        QList<ScreenSnapshot> list;
        for (int id = 1; id <= count; ++id)
            list.append(screen(std::uint32_t(id), id == 1));
        return list;
    }

    // Starts a player over `count` screens in `mode` whose Roll is the collection "c" of
    // `images`, added in one go: the first pictures go to the screens in screen order.
    void startWithRoll(const QStringList& images, int count = 1, RotateMode mode = RotateMode::same())
    {
        std::vector<Image> list;
        for (const auto& id : images)
            list.push_back(image(id));
        storeCollection(collection(QStringLiteral("c"), std::move(list)));
        screens = std::make_shared<FakeScreenMonitor>(screenList(count));
        start();
        // After the start: an empty Roll forces the mode of several screens.
        settings->setRotateMode(mode);
        push(worker->appendLiked(QStringLiteral("c"), std::nullopt, {}));
    }

    void push(const rx::AnyObserver<rx::Unit>& observer)
    {
        observer.onNext(rx::Unit{});
        settle();
    }

    QStringList playing() const { return ids(service->select<Wallpaper>(AnyQuery(WallpaperQuery::playing()))); }
    QStringList waiting() const { return ids(service->select<Wallpaper>(AnyQuery(WallpaperQuery::waiting()))); }
    // The picture of each slot, main screen first.
    QStringList shown() const
    {
        QStringList list;
        for (const auto& slot : service->select<Slot>(AnyQuery(SlotQuery::sorted())))
            list << slot.wallpaper().id();
        return list;
    }
    std::vector<Slot> storedSlots() const { return service->select<Slot>(AnyQuery(SlotQuery::sorted())); }

    double remaining(const PlayerStatus& status) const
    {
        if (const auto* playing = status.as<PlayerStatus::Playing>())
            return playing->fireDate.timeIntervalSince(now());
        if (const auto* paused = status.as<PlayerStatus::Paused>())
            return paused->remaining;
        return status.as<PlayerStatus::Suspended>()->remaining;
    }

    template <class Event>
    std::vector<Event> events() const
    {
        std::vector<Event> found;
        for (const auto& event : tracker->events())
            if (const auto* typed = std::get_if<Event>(&event))
                found.push_back(*typed);
        return found;
    }
};

} // namespace velora::test
