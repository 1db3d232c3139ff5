/*
 * Sets up a stored Roll that plays without a network and reports whether playback began. The given
 * files go into the picture cache, then a collection naming them goes into storage, and a queue
 * worker built on both is started and told to append that collection. Each step waits by running
 * the event loop until a flag is set, because the results arrive through callbacks. The worker is
 * stopped before returning.
 */
#include "PlayingRoll.h"

#include "Cachory/Cachory.h"
#include "Model/Collection.h"
#include "Model/Image.h"
#include "Preferences/UserDefaults.h"
#include "data/Storage/RealmStorageService.h"
#include "desktop/Screen.h"
#include "foundation/DefaultsStore.h"
#include "foundation/HttpClient.h"
#include "foundation/SecretStore.h"
#include "player/PictureLoader.h"
#include "player/QueueWorker.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"
#include "support/FakeReachability.h"
#include "support/FakeScreenMonitor.h"
#include "support/FakeSleepMonitor.h"

#include "SilentTracker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

namespace velora::bench {

namespace {

// Handles events until done() holds or the limit, in seconds, has passed. It returns nothing, so
// only the caller's flag tells the two apart. The short sleep keeps the wait from using a full
// core.
void pump(const std::function<bool()>& done, double limit)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limit * 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace

bool preparePlayingRoll(const QStringList& pictures, double interval)
{
    auto storage = std::make_shared<RealmStorageService>();
    auto settings = UserDefaults::create(DefaultsStore::standard(), std::make_shared<MemorySecretStore>());
    settings->setRotateInterval(interval);
    auto cachory = Cachory::create();
    QStringList ids;
    std::vector<Image> images;
    for (int i = 0; i < pictures.size(); ++i) {
        ids.append(QStringLiteral("picture-%1").arg(i));
        QFile file(pictures[i]);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(pictures[i]));
            return false;
        }
        const QByteArray bytes = file.readAll();
        // The same bytes are stored under all three types, so a request for any of these sizes can
        // be met from the cache.
        for (const PictureType type : {PictureType::original, PictureType::medium, PictureType::small}) {
            std::atomic<bool> stored{false};
            cachory->add(bytes, ids[i], type).subscribe([&](const QUrl&) { stored = true; });
            pump([&] { return stored.load(); }, 10);
        }
        // The host cannot resolve, as the ending is reserved for that. The id matches the one used
        // for the cache.
        images.push_back(Image(ids[i], {{Image::Kind::original, QUrl("https://cdn.invalid/" + ids[i])}}, Image::Palette{}));
    }
    std::atomic<bool> stored{false};
    storage->perform<bool>([&](const bool&) {
        storage->create(Collection(PreviewSegment("bench", "Bench", std::nullopt, SegmentType::collection), images), true);
        stored = true;
    }).second.onNext(true);
    pump([&] { return stored.load(); }, 10);

    const auto screen = desktop::Screen::main();
    auto screens = std::make_shared<test::FakeScreenMonitor>(QList<ScreenSnapshot>{ScreenSnapshot::of(*screen)});
    // Reachability is reported as false, in line with the pictures coming from the cache.
    auto worker = QueueWorker::create(storage, std::make_shared<test::FakeSleepMonitor>(), screens, settings,
                                      std::make_shared<PictureLoader>(cachory, std::make_shared<HttpClient>(rx::Schedulers::main())),
                                      std::make_shared<SilentTracker>(), cachory,
                                      std::make_shared<test::FakeReachability>(false));
    std::atomic<bool> playing{false};
    rx::DisposeBag bag;
    // Subscribed before start(), so that an early change to playing is not missed.
    worker->playerStatus()
        .subscribe([&](const PlayerStatus& status) {
            if (status.as<PlayerStatus::Playing>())
                playing = true;
        })
        .disposed(bag);
    worker->start();
    // Names the collection by the id it was stored under above.
    worker->appendLiked(QStringLiteral("bench"), std::nullopt, {}).onNext(rx::Unit{});
    pump([&] { return playing.load(); }, 20);
    // The job's last writes land before the store is left to the program.
    pump([] { return false; }, 1);
    // Playback is stopped first, then events run for another half second to let what remains
    // finish.
    worker->stop();
    pump([] { return false; }, 0.5);
    if (!playing)
        std::fprintf(stderr, "the player did not start playing the Roll\n");
    return playing;
}

} // namespace velora::bench
