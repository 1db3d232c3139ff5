/*
 * Checks how the player asks for picture files, in which order, and when a result may reach a slot
 * and the desktop streams. Many tests use the fake loader, where succeed() and fail() decide when
 * a download ends, so a result can land after a rotation or during sleep. Two tests put a real
 * PictureLoader over a fake cache and a fixture server, to see whether anything goes out to the
 * network. Those loads do not end with settle() alone, so they wait with loadsEnded() or
 * waitUntil() before they judge the outcome.
 */
#include "player/QueueWorkerFixture.h"

#include "fotrel/FotrelSupport.h"
#include "foundation/HttpClient.h"
#include "player/PictureLoader.h"
#include "support/FakeCachory.h"
#include "support/FixtureServer.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <functional>

namespace velora::test {
namespace {

class QueueWorkerLoading : public QueueWorkerTest {
protected:
    static QUrl file(const QString& id) { return QUrl::fromLocalFile(QStringLiteral("/cache/%1/original").arg(id)); }

    // Turns each published list into the number of its entries that have a file, so the growth of
    // the desktops can be compared as a row of counts such as 0, 1, 2.
    std::vector<int> filesPerList(const std::vector<QList<DesktopEntry>>& lists) const
    {
        std::vector<int> counts;
        for (const auto& list : lists)
            counts.push_back(int(std::count_if(list.begin(), list.end(), [](const DesktopEntry& e) { return e.url.has_value(); })));
        return counts;
    }

    // Pictures whose every kind `server` answers with `picture`.
    static std::vector<Image> servedImages(FixtureServer& server, const QStringList& ids, const QByteArray& picture)
    {
        std::vector<Image> images;
        for (const QString& id : ids) {
            QMap<Image::Kind, QUrl> urls;
            // Each kind gets a working reply, so an unwanted download of any of them would succeed
            // and show up in the server's requests instead of failing unnoticed.
            for (const auto kind : {Image::Kind::original, Image::Kind::medium, Image::Kind::small}) {
                const QString path = QStringLiteral("/%1/%2").arg(id, toString(kind));
                server.setReply(path.toUtf8(), {200, picture});
                urls.insert(kind, server.url(path));
            }
            images.push_back(catalogueImage(id, urls));
        }
        return images;
    }
};

TEST_F(QueueWorkerLoading, OnePictureOnTwoScreensIsPublishedOncePerScreen)
{
    startWithRoll({"A", "B"}, 2, RotateMode::same());
    Latest<QList<DesktopEntry>> desktops;
    Latest<rx::Unit> sets;
    worker->desktops().subscribe([&](const QList<DesktopEntry>& list) { desktops(list); });
    worker->wallpaperSet().subscribe([&](const rx::Unit& unit) { sets(unit); });
    settle();
    loader->succeed(QStringLiteral("A"), file(QStringLiteral("A")));
    settle();
    // The list on subscribing has no file yet. The one result for A then fills the two slots in
    // turn, and each slot publishes its own list and its own wallpaperSet() event.
    EXPECT_EQ(filesPerList(desktops.values()), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(sets.values().size(), 2u);
    EXPECT_EQ(desktops.value()->at(0).screen, QStringLiteral("1"));
    EXPECT_TRUE(desktops.value()->at(0).isMain);
    EXPECT_EQ(desktops.value()->at(1).url, file(QStringLiteral("A")));
}

TEST_F(QueueWorkerLoading, PlayingPicturesAreAskedForBeforeWaitingOnesAndOnlyTheyReachTheScreens)
{
    startWithRoll({"A", "B", "C"}, 1);
    EXPECT_EQ(loader->requested(), (QStringList{"A", "B", "C"}));
    loader->succeed(QStringLiteral("B"), file(QStringLiteral("B")));
    settle();
    // B is loaded but waiting, while the slot shows A; a file goes to a slot only if it is the
    // file of the picture shown there.
    EXPECT_FALSE(storedSlots()[0].original());
}

TEST_F(QueueWorkerLoading, AResultThatComesAfterTheNextRotationChangesNothing)
{
    startWithRoll({"A", "B"}, 1);
    Latest<QList<DesktopEntry>> desktops;
    Latest<rx::Unit> sets;
    worker->desktops().subscribe([&](const QList<DesktopEntry>& list) { desktops(list); });
    worker->wallpaperSet().subscribe([&](const rx::Unit& unit) { sets(unit); });
    settle();
    const auto before = desktops.values().size();
    // The rotation is accepted first; A's download lands while it waits to run.
    worker->next({}).onNext(rx::Unit{});
    // push() is not used for the rotation above because it settles, which would run the rotation
    // before this result could arrive.
    loader->succeed(QStringLiteral("A"), file(QStringLiteral("A")));
    settle();
    EXPECT_EQ(shown(), QStringList{"B"});
    EXPECT_FALSE(storedSlots()[0].original());
    EXPECT_EQ(desktops.values().size(), before + 1) << "only the rotation published";
    // A's file came too late to be set, and B has not been loaded, so no screen received a
    // picture.
    EXPECT_TRUE(sets.values().empty());
}

TEST_F(QueueWorkerLoading, PicturesLoadWhenTheNetworkReturns)
{
    startWithRoll({"A", "B", "C"}, 2, RotateMode::fewAtTime());
    reachability->setReachable(false);
    settle();
    // Drops the requests made while the network was there, so the lists below hold only what is
    // asked from now on.
    loader->clearRequests();
    push(worker->next({}));
    EXPECT_TRUE(loader->requested().isEmpty());
    // C was the only waiting picture, so the second screen wraps round to A, and B is left
    // waiting. When the network returns, the two playing pictures are asked for in screen order,
    // then B.
    EXPECT_EQ(shown(), (QStringList{"C", "A"}));
    reachability->setReachable(true);
    settle();
    EXPECT_EQ(loader->requested(), (QStringList{"C", "A", "B"}));
    loader->succeed(QStringLiteral("C"), file(QStringLiteral("C")));
    loader->succeed(QStringLiteral("A"), file(QStringLiteral("A")));
    settle();
    for (const auto& slot : storedSlots())
        EXPECT_EQ(slot.original(), file(slot.wallpaper().id()));
}

TEST_F(QueueWorkerLoading, AFailingPictureIsRetriedAFewTimesThenLeftForTheNextRound)
{
    startWithRoll({"A"}, 1);
    ConsoleCapture console;
    const auto error = std::make_exception_ptr(Error("offline"));
    // The count must exceed the bound: the first request and its retries give retryBound + 1
    // failures, each of them logged. The remaining rounds show that no further request follows, so
    // a bound of ten or more needs a longer loop.
    for (int attempt = 0; attempt < 10; ++attempt) {
        loader->fail(QStringLiteral("A"), error);
        settle();
    }
    EXPECT_EQ(loader->requested().count(QStringLiteral("A")), 1 + QueueWorker::retryBound);
    EXPECT_EQ(console.lines().count(QStringLiteral("Received error offline")), QueueWorker::retryBound + 1);

    push(worker->next({}));
    loader->fail(QStringLiteral("A"), error);
    settle();
    // The rotation asks for A once, and its failure brings one retry: two more requests. A retry
    // count carried over from the first round would leave only one.
    EXPECT_EQ(loader->requested().count(QStringLiteral("A")), 1 + QueueWorker::retryBound + 2) << "a new round retries again";
}

// Pictures downloaded only to be refused by a full cache are not downloaded at all; nor are the
// refusals retried one after another. The first tick after room returns loads again by itself.
TEST_F(QueueWorkerLoading, ACacheWithoutRoomStartsNoDownloadUntilRoomReturns)
{
    FixtureServer server;
    const QByteArray png = encoded(stripes(8, 6, {Qt::red, Qt::blue}));
    const std::vector<Image> images = servedImages(server, {QStringLiteral("A"), QStringLiteral("B")}, png);
    storeCollection(collection(QStringLiteral("c"), images));
    const auto cache = std::make_shared<FakeCachory>(FakeCachory::Room::none);
    // One client for the whole process, as in the program; its timeouts never run.
    static const auto client = std::make_shared<HttpClient>(rx::TestScheduler::create());
    const auto pictureLoader = std::make_shared<PictureLoader>(cache, client);
    // makeWorker() would pass the fake loader and no cache; here the worker gets the same cache as
    // the loader, and start() keeps this worker.
    worker = QueueWorker::create(service, sleep, screens, settings, pictureLoader, tracker, cache, reachability, nullptr,
                                 [this] { return now(); });
    start();
    // Appended directly, since startWithRoll() would store pictures of its own, without the
    // addresses of this server.
    push(worker->appendLiked(QStringLiteral("c"), std::nullopt, {}));
    ASSERT_TRUE(settings->playerStatus().as<PlayerStatus::Playing>());

    // One second past the fire at 3600, so A gives way to B. The later advance of 3600 ends at
    // 7201, past the next fire, and with two pictures in the Roll that brings A back.
    advance(3601);
    // The loads run one after another, so once the one asked last has ended, the empty request
    // list below means that nothing was downloaded and not that it is still to come.
    ASSERT_TRUE(loadsEnded(*pictureLoader, *cache));
    settle();
    EXPECT_EQ(shown(), QStringList{QStringLiteral("B")});
    EXPECT_TRUE(server.requests().isEmpty()) << server.requests().size() << " requests";
    EXPECT_FALSE(storedSlots()[0].original());

    cache->setRoom(FakeCachory::Room::some);
    advance(3600);
    // The download does not run on the virtual clock, so each try settles again until its result
    // has reached the slot.
    EXPECT_TRUE(waitUntil([&] {
        settle();
        return storedSlots()[0].original().has_value();
    }));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("A")});
    EXPECT_EQ(storedSlots()[0].original(), FakeCachory::file(QStringLiteral("A"), PictureType::original));
    EXPECT_EQ(cache->added(QStringLiteral("A"), PictureType::original), png);
}

// While the catalogue cannot be reached a picture that the cache holds still goes on the screens
// at its turn; one it lacks waits for the catalogue, and nothing is asked of the network meanwhile.
TEST_F(QueueWorkerLoading, WhileTheCatalogueCannotBeReachedACachedPictureStillPlays)
{
    FixtureServer server;
    const QByteArray png = encoded(stripes(8, 6, {Qt::red, Qt::blue}));
    const std::vector<Image> images = servedImages(server, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, png);
    storeCollection(collection(QStringLiteral("c"), images));
    const auto cache = std::make_shared<FakeCachory>(FakeCachory::Room::some);
    const QUrl cachedB = QUrl::fromLocalFile(QStringLiteral("/cache/B/original"));
    cache->put(QStringLiteral("B"), cachedB);
    static const auto client = std::make_shared<HttpClient>(rx::TestScheduler::create());
    const auto pictureLoader = std::make_shared<PictureLoader>(cache, client);
    // Set before the worker exists, so that not even the first restore sees a network.
    reachability->setReachable(false);
    worker = QueueWorker::create(service, sleep, screens, settings, pictureLoader, tracker, cache, reachability, nullptr,
                                 [this] { return now(); });
    Latest<QList<DesktopEntry>> desktops;
    worker->desktops().subscribe([&](const QList<DesktopEntry>& list) { desktops(list); });
    start();
    push(worker->appendLiked(QStringLiteral("c"), std::nullopt, {}));
    ASSERT_EQ(shown(), QStringList{QStringLiteral("A")});
    // Gives no value both when no list has come and when the first desktop has no file, so one
    // comparison covers the two cases.
    const auto onDesktop = [&]() -> std::optional<QUrl> {
        const auto list = desktops.value();
        return list && !list->isEmpty() ? list->front().url : std::nullopt;
    };

    push(worker->next({}));
    ASSERT_EQ(shown(), QStringList{QStringLiteral("B")});
    EXPECT_TRUE(waitUntil([&] {
        settle();
        return onDesktop() == cachedB;
    })) << "the cached picture goes on the desktop";
    EXPECT_EQ(storedSlots()[0].original(), cachedB);

    push(worker->next({}));
    ASSERT_EQ(shown(), QStringList{QStringLiteral("C")});
    // Without this wait, the missing file below could just be a load that has not ended.
    ASSERT_TRUE(loadsEnded(*pictureLoader, *cache));
    settle();
    EXPECT_FALSE(storedSlots()[0].original()) << "the picture the cache lacks waits";
    // C's turn has come without a file, so the published entry has no url; it does not go on
    // naming B's file.
    EXPECT_EQ(onDesktop(), std::nullopt);
    EXPECT_TRUE(server.requests().isEmpty()) << server.requests().size() << " requests";

    // The catalogue back, loading resumes.
    reachability->setReachable(true);
    const QUrl downloadedC = FakeCachory::file(QStringLiteral("C"), PictureType::original);
    EXPECT_TRUE(waitUntil([&] {
        settle();
        return onDesktop() == downloadedC;
    }));
    EXPECT_EQ(cache->added(QStringLiteral("C"), PictureType::original), png);
}

TEST_F(QueueWorkerLoading, AWakeLoadsAPictureRefusedWhileAsleep)
{
    startWithRoll({"A", "B"}, 1);
    sleep->setAsleep(true);
    settle();
    // Lands during sleep, when the player takes no result. Nothing is kept for later, so the wake
    // has to ask for A again, ahead of the waiting B.
    loader->succeed(QStringLiteral("A"), file(QStringLiteral("A")));
    settle();
    ASSERT_FALSE(storedSlots()[0].original()) << "refused while asleep";
    loader->clearRequests();
    sleep->setAsleep(false);
    settle();
    EXPECT_EQ(loader->requested(), (QStringList{"A", "B"}));
    loader->succeed(QStringLiteral("A"), file(QStringLiteral("A")));
    settle();
    EXPECT_TRUE(storedSlots()[0].original());
}

TEST_F(QueueWorkerLoading, APictureLostOrCutShortWhileAwayLoadsAgainAtTheNextRestore)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("A.jpg"));
    QImage picture(32, 24, QImage::Format_RGB32);
    picture.fill(Qt::darkRed);
    ASSERT_TRUE(picture.save(path, "JPEG"));
    // Half the file remains, so it still exists and still begins as a JPEG; looking only for the
    // file or its first bytes would not find the damage.
    const auto cutShort = [&] {
        QFile file(path);
        ASSERT_TRUE(file.resize(file.size() / 2));
    };
    const auto removed = [&] { ASSERT_TRUE(QFile::remove(path)); };
    // The two lambdas have different types, so both are wrapped in std::function to share one
    // list. The second pass runs on the worker and the store left by the first.
    for (const auto& breakIt : {std::function<void()>(cutShort), std::function<void()>(removed)}) {
        // The pass before left the file cut in half, so it has to be whole again before it is
        // loaded.
        ASSERT_TRUE(picture.save(path, "JPEG"));
        startWithRoll({"A", "B"}, 1);
        loader->succeed(QStringLiteral("A"), QUrl::fromLocalFile(path));
        settle();
        ASSERT_EQ(storedSlots()[0].original(), QUrl::fromLocalFile(path));
        // A sleep and a wake make the player go through a restore. The requests are cleared first,
        // so that only those of this restore are seen.
        const auto restore = [&] {
            loader->clearRequests();
            sleep->setAsleep(true);
            settle();
            sleep->setAsleep(false);
            settle();
        };
        // A first restore with the file intact proves that the new request further down comes from
        // the damage and not from the wake itself.
        restore();
        EXPECT_FALSE(loader->requested().contains(QStringLiteral("A"))) << "a whole picture stays";
        EXPECT_TRUE(storedSlots()[0].original());

        breakIt();
        restore();
        EXPECT_TRUE(loader->requested().contains(QStringLiteral("A")));
        EXPECT_FALSE(storedSlots()[0].original());
    }
}

TEST_F(QueueWorkerLoading, FinishedAndAbandonedLoadsAreLetGo)
{
    startWithRoll({"A", "B"}, 1);
    // Finished loads, and loads that a new round cancelled: those never end by themselves.
    for (int round = 0; round < 5; ++round) {
        // Only B ends; the load of A stays open in each round until the next rotation cancels it.
        // If those were kept, five rounds would leave 5 + 2 = 7 subscribers.
        loader->succeed(QStringLiteral("B"), file(QStringLiteral("B")));
        settle();
        push(worker->next({}));
    }
    // Only the round under way holds its two loads.
    EXPECT_EQ(loader->heldSubscribers(), 2u);
}

TEST_F(QueueWorkerLoading, AFailedJobLeavesNoModeNorEmissionBehind)
{
    startWithRoll({"A"}, 2, RotateMode::fewAtTime());
    // One picture for two screens forces the mode.
    ASSERT_EQ(settings->rotateMode(), RotateMode::forced(RotateMode::fewAtTime()));
    Latest<RollChanges> changes;
    worker->changes().subscribe([&](const RollChanges& value) { changes(value); });
    settle();
    const auto published = changes.values().size();
    // The screens are gone by the time the job runs: it fails after returning the mode from
    // forced, which would leave a plain mode over one picture.
    screens->setSnapshot({});
    storeCollection(collection(QStringLiteral("more"), {image("B"), image("C")}));
    push(worker->appendLiked(QStringLiteral("more"), std::nullopt, {}));
    // With B and C there would be three pictures for two screens, enough to leave forced. The
    // settings lie outside the store, so a rollback of the store does not cover the mode; it has
    // to end up forced as before, beside the single picture that remains.
    EXPECT_EQ(settings->rotateMode(), RotateMode::forced(RotateMode::fewAtTime()));
    EXPECT_EQ(service->count<Wallpaper>(), 1);
    // Subscribers must not hear of B and C, which were not kept in the store.
    EXPECT_EQ(changes.values().size(), published);
}

} // namespace
} // namespace velora::test
