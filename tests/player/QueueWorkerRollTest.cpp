/*
 * Checks what commands do to the Roll: which pictures are shown, which wait, which package lists
 * them, and what is reported. A test stores collections, starts a worker, pushes additions,
 * removals or sets, and lets them settle. It then compares the stored rows with the worker's
 * streams, the player status, the loader's requests and the tracker's events. Refused commands get
 * the same checks, to show that the Roll and the status stay as they were. A source given with a
 * push lets its event be counted, while an empty one keeps it out of the count.
 */
#include "player/QueueWorkerFixture.h"

#include "foundation/NotificationCenter.h"

#include <QFile>

namespace velora::test {
namespace {

class QueueWorkerRoll : public QueueWorkerTest {
protected:
    const QString c = QStringLiteral("c");

    template <class T>
    std::optional<T> firstValue(const rx::Observable<T>& stream)
    {
        Latest<T> latest;
        const auto subscription = stream.subscribe([&](const T& value) { latest(value); });
        // The answer needs both the store's work and the scheduler, so each turn runs what is due
        // before looking. If no value comes, the result is empty and compares unequal to whatever
        // value a test expects.
        const bool got = waitUntil([&] {
            scheduler->advanceBy(std::chrono::seconds(0));
            return latest.value().has_value();
        });
        // The callback writes to the local `latest`, so the subscription has to end before this
        // function returns.
        subscription.dispose();
        return got ? latest.value() : std::nullopt;
    }

    // A missing package and an empty one both give an empty list; a test that must tell them apart
    // also selects the Package.
    QStringList packageList(const QString& id) const
    {
        const auto package = service->select<Package>(id);
        return package ? ids(package->wallpapers()) : QStringList{};
    }
};

TEST_F(QueueWorkerRoll, StatusCountsOnlyTheImagesThatLikedSelects)
{
    // a1 and a2 are liked, a3 is unliked, and a4 and a5 are stored without saying. With a1 and a3
    // in the Roll, liked has 1 of 2 and is half. Unliked is half too, not full, which shows that
    // it also counts a4 and a5. With a1 and a2, liked is full and unliked null.
    storeCollection(collection(c, {image("a1", true), image("a2", true), image("a3", false), image("a4"), image("a5")}));
    start();
    struct Row {
        QStringList inRoll;
        Existence all;
        Existence liked;
        Existence unliked;
    };
    const std::vector<Row> rows{
        {{}, Existence::null, Existence::null, Existence::null},
        {{"a1", "a3"}, Existence::half, Existence::half, Existence::half},
        {{"a1", "a2"}, Existence::half, Existence::full, Existence::null},
        {{"a1", "a2", "a3", "a4", "a5"}, Existence::full, Existence::full, Existence::full},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.inRoll.join(',').toStdString());
        for (const auto& id : row.inRoll)
            worker->appendImgId(c, id, {}).onNext(rx::Unit{});
        settle();
        EXPECT_EQ(firstValue(worker->status(c, std::nullopt)), row.all);
        EXPECT_EQ(firstValue(worker->status(c, true)), row.liked);
        EXPECT_EQ(firstValue(worker->status(c, false)), row.unliked);
        // Empties the Roll so that the next row's pictures are not added to this row's.
        push(worker->removeLiked(c, std::nullopt, {}));
    }
}

// A change the store can never make (a full disk) leaves the Roll as it is, is no longer shown as
// asked, is not kept for a next start, and is said to the window in the store's words.
TEST_F(QueueWorkerRoll, AChangeTheStoreCannotMakeIsSaidAndTheRollShownAsItIs)
{
    storeCollection(collection(c, {image("a1"), image("a2")}));
    makeWorker(disk);
    start();
    QStringList said;
    const auto heard = NotificationCenter::defaultCenter().notifications(QueueServiceProtocol::changeNotMadeNotification).subscribe([&](const Notification& notMade) {
        said << notMade.userInfo.value(QStringLiteral("words")).toString();
    });
    disk->setFull(true);
    push(worker->appendImgId(c, QStringLiteral("a1"), {}));
    // Space is back before the Roll is read, and the picture is still missing: the change was
    // given up, not put off until the disk had room.
    disk->setFull(false);
    heard.dispose();
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].contains(QStringLiteral("disk is full"))) << said[0].toStdString();
    EXPECT_EQ(packageList(c), QStringList{});
    EXPECT_EQ(firstValue(worker->exists(c, QStringLiteral("a1"))), false);
    EXPECT_FALSE(QFile::exists(PendingChanges::defaultPath()));
}

TEST_F(QueueWorkerRoll, ASetOnAScreenMovesThePictureThereAndWaitsAFullInterval)
{
    startWithRoll({"A", "B", "C"}, 2, RotateMode::fewAtTime());
    storeCollection(collection(QStringLiteral("other"), {image("X")}));
    ASSERT_EQ(shown(), (QStringList{"A", "B"}));
    // The collection and picture are fixed when the command is made; the value pushed is the
    // screen's name.
    worker->set(QStringLiteral("other"), QStringLiteral("X"), source(QStringLiteral("Preview"))).onNext(QStringLiteral("2"));
    settle();
    EXPECT_EQ(shown(), (QStringList{"A", "X"}));
    EXPECT_EQ(waiting(), (QStringList{"C", "B"})) << "the picture it replaced is last";
    EXPECT_EQ(packageList(QStringLiteral("other")), QStringList{"X"});
    EXPECT_FALSE(storedSlots()[1].original());
    EXPECT_EQ(firstValue(worker->paperState(QStringLiteral("other"), QStringLiteral("X"))), PaperState::inProgress);
    // The set gives the player its full interval but does not start it: a paused player stays
    // paused, with 3600 s left.
    EXPECT_EQ(settings->playerStatus(), PlayerStatus::paused(3600));
    const auto sets = events<TrackerService::Set>();
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].count, 2);

    // The picture took its slot before it was loaded; the loader's success is what turns its state
    // from inProgress to loaded.
    loader->succeed(QStringLiteral("X"), QUrl::fromLocalFile(QStringLiteral("/cache/X/original")));
    settle();
    EXPECT_EQ(firstValue(worker->paperState(QStringLiteral("other"), QStringLiteral("X"))), PaperState::loaded);
}

TEST_F(QueueWorkerRoll, ASetThatCannotBeDoneChangesNothingButIsStillReported)
{
    startWithRoll({"A", "B"}, 1);
    // 10 s is far from a full interval, so a refused set that restarted the countdown would show
    // as paused(3600).
    settings->setPlayerStatus(PlayerStatus::paused(10));
    struct Row {
        const char* name;
        QString display;
        QString clnId;
        QString imgId;
    };
    // The ids with SQL in them must be looked up as plain text: as part of a query, OR 1=1 would
    // match rows and the set would find something to show.
    const std::vector<Row> rows{
        {"unknown screen", QStringLiteral("9"), c, QStringLiteral("B")},
        {"unknown collection", QStringLiteral("1"), QStringLiteral("x' OR 1=1 --"), QStringLiteral("Z")},
        {"unknown image", QStringLiteral("1"), c, QStringLiteral("x' OR 1=1 --")},
        {"already shown", QStringLiteral("1"), c, QStringLiteral("A")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto before = tracker->events().size();
        worker->set(row.clnId, row.imgId, source(QStringLiteral("Roll"))).onNext(row.display);
        settle();
        EXPECT_EQ(tracker->events().size(), before + 1);
        EXPECT_EQ(shown(), QStringList{"A"});
        EXPECT_EQ(waiting(), QStringList{"B"});
        EXPECT_EQ(service->count<Package>(), 1);
        EXPECT_EQ(settings->playerStatus(), PlayerStatus::paused(10));
    }
}

TEST_F(QueueWorkerRoll, ASetWithNoScreenSlotAddsThePictureToTheRoll)
{
    storeCollection(collection(c, {image("A")}));
    start();
    // The Roll is empty, so screen 1 has no slot to replace. The picture is added and shown, yet
    // it is reported as one Set and not as an Append.
    worker->set(c, QStringLiteral("A"), source(QStringLiteral("Roll"))).onNext(QStringLiteral("1"));
    settle();
    EXPECT_EQ(shown(), QStringList{"A"});
    EXPECT_EQ(events<TrackerService::Set>().size(), 1u);
    EXPECT_TRUE(events<TrackerService::Append>().empty());
}

TEST_F(QueueWorkerRoll, ASetOfAPictureFromAnotherCollectionReusesItsWallpaper)
{
    startWithRoll({"A", "B"}, 1);
    storeCollection(collection(QStringLiteral("other"), {image("B")}));
    // B already waits in the Roll under the first collection, so its wallpaper is moved to the
    // screen: no package for the other collection and still two wallpapers.
    worker->set(QStringLiteral("other"), QStringLiteral("B"), {}).onNext(QStringLiteral("1"));
    settle();
    EXPECT_EQ(shown(), QStringList{"B"});
    EXPECT_FALSE(service->select<Package>(QStringLiteral("other")));
    EXPECT_EQ(service->count<Wallpaper>(), 2);
}

TEST_F(QueueWorkerRoll, AddingACollectionAgainKeepsItsPicturesAndDropsTheUnselected)
{
    storeCollection(collection(c, {image("a1", true), image("a2"), image("a3")}));
    start();
    push(worker->appendLiked(c, std::nullopt, source(QStringLiteral("Collection"))));
    const auto before = service->select<Wallpaper>(QStringLiteral("a1"));
    ASSERT_TRUE(before);
    push(worker->appendLiked(c, std::nullopt, {}));
    EXPECT_EQ(service->select<Wallpaper>(QStringLiteral("a1")), before) << "kept with its slots and dates";
    EXPECT_EQ(packageList(c), (QStringList{"a1", "a2", "a3"}));

    // Adding again with a narrower selection replaces the package's list: a1 is liked and stays,
    // while a2 and a3 leave the Roll.
    push(worker->appendLiked(c, true, {}));
    EXPECT_EQ(packageList(c), QStringList{"a1"});
    // No other package lists them: they leave the Roll rather than play with no collection.
    EXPECT_EQ(service->count<Wallpaper>(), 1);
    EXPECT_EQ(events<TrackerService::Append>().size(), 1u);
}

TEST_F(QueueWorkerRoll, AddingACollectionLeavesAPictureAnotherCollectionHolds)
{
    storeCollection(collection(QStringLiteral("first"), {image("shared")}));
    storeCollection(collection(c, {image("shared"), image("own")}));
    start();
    push(worker->appendLiked(QStringLiteral("first"), std::nullopt, {}));
    const auto held = service->select<Wallpaper>(QStringLiteral("shared"));
    // First as a new package, then again into the package the first round made.
    for (const char* round : {"new package", "existing package"}) {
        SCOPED_TRACE(round);
        push(worker->appendLiked(c, std::nullopt, {}));
        EXPECT_EQ(packageList(c), QStringList{"own"});
        EXPECT_EQ(packageList(QStringLiteral("first")), QStringList{"shared"});
        EXPECT_EQ(service->select<Wallpaper>(QStringLiteral("shared")), held);
        // The fallbacks are the opposite of what is expected, true here and false below, so a
        // stream that gives no answer fails the check instead of passing it.
        EXPECT_FALSE(firstValue(worker->exists(c, QStringLiteral("shared"))).value_or(true));
        EXPECT_TRUE(firstValue(worker->exists(QStringLiteral("first"), QStringLiteral("shared"))).value_or(false));
    }
}

TEST_F(QueueWorkerRoll, AddingWhatCannotBeAddedChangesNothing)
{
    storeCollection(collection(QStringLiteral("empty"), {}));
    storeCollection(collection(c, {image("a1", false)}));
    start();
    // These four pushes name a source, so an addition wrongly accepted would show up as an event
    // as well as a package.
    push(worker->appendLiked(QStringLiteral("empty"), std::nullopt, source(QStringLiteral("Roll"))));
    push(worker->appendLiked(QStringLiteral("x' OR 1=1 --"), std::nullopt, source(QStringLiteral("Roll"))));
    push(worker->appendImgId(c, QStringLiteral("x' OR 1=1 --"), source(QStringLiteral("Roll"))));
    push(worker->appendImgId(QStringLiteral(""), QStringLiteral("a1"), source(QStringLiteral("Roll"))));
    EXPECT_EQ(service->count<Package>(), 0);
    EXPECT_TRUE(tracker->events().empty());

    storeCollection(collection(QStringLiteral("other"), {image("o1")}));
    push(worker->appendLiked(QStringLiteral("other"), std::nullopt, {}));
    const auto sent = tracker->events().size();
    // The one picture of this collection is not liked, so the selection is empty. The collection
    // itself exists, which is why this makes a package where an unknown collection makes none.
    push(worker->appendLiked(c, true, source(QStringLiteral("Nowhere"))));
    EXPECT_TRUE(service->select<Package>(c)) << "no liked image: an empty package, no error";
    EXPECT_EQ(packageList(c), QStringList{});
    EXPECT_EQ(tracker->events().size(), sent) << "an unknown source sends nothing";

    push(worker->appendImgId(c, QStringLiteral("a1"), {}));
    storeCollection(collection(QStringLiteral("third"), {image("a1")}));
    push(worker->appendImgId(QStringLiteral("third"), QStringLiteral("a1"), source(QStringLiteral("Roll"))));
    EXPECT_FALSE(service->select<Package>(QStringLiteral("third"))) << "already in the Roll";
}

TEST_F(QueueWorkerRoll, AddingToAnEmptyRollResumesThePausedPlayer)
{
    storeCollection(collection(c, {image("A"), image("B")}));
    settings->setPlayerStatus(PlayerStatus::paused(600));
    screens = std::make_shared<FakeScreenMonitor>(screenList(2));
    start();
    // Set again after the start so that the addition meets exactly 600 s. Resuming keeps the time
    // left: the check wants 600, not the full interval.
    settings->setPlayerStatus(PlayerStatus::paused(600));
    push(worker->appendLiked(c, std::nullopt, {}));
    ASSERT_TRUE(settings->playerStatus().as<PlayerStatus::Playing>());
    EXPECT_NEAR(remaining(settings->playerStatus()), 600, 1);
    const auto plays = events<TrackerService::Play>();
    ASSERT_EQ(plays.size(), 1u) << "same mode: one picture on both screens";
    EXPECT_EQ(plays[0].src, TrackerService::Source::auto_);
    EXPECT_TRUE(plays[0].value);
}

TEST_F(QueueWorkerRoll, AddingToARollOnlyFetchesTheNewPicturesWhileReachable)
{
    storeCollection(collection(c, {image("A"), image("B"), image("C")}));
    start();
    push(worker->appendImgId(c, QStringLiteral("A"), {}));
    const int cancels = loader->cancelled();
    loader->clearRequests();
    reachability->setReachable(false);
    settle();
    // Offline, the picture joins the Roll without a request. The network's return then starts a
    // round, which adds the one cancel counted below; the requests are cleared after it, so C
    // alone remains to be seen.
    push(worker->appendImgId(c, QStringLiteral("B"), {}));
    EXPECT_TRUE(loader->requested().isEmpty());
    reachability->setReachable(true);
    settle();
    loader->clearRequests();
    push(worker->appendImgId(c, QStringLiteral("C"), {}));
    EXPECT_EQ(loader->requested(), QStringList{"C"});
    EXPECT_EQ(loader->cancelled(), cancels + 1) << "only the network's return started a new round";
}

TEST_F(QueueWorkerRoll, RemovingTakesTheSelectedPicturesAndThePackageWhenItEmpties)
{
    storeCollection(collection(c, {image("a1", true), image("a2", true), image("a3")}));
    start();
    push(worker->appendLiked(c, std::nullopt, {}));
    push(worker->removeLiked(c, true, source(QStringLiteral("Roll"))));
    EXPECT_EQ(packageList(c), QStringList{"a3"});
    push(worker->removeImgId(c, QStringLiteral("a3"), source(QStringLiteral("Roll"))));
    EXPECT_FALSE(service->select<Package>(c));
    EXPECT_EQ(service->count<Slot>(), 0);
    EXPECT_EQ(settings->playerStatus(), PlayerStatus::paused(3600)) << "an empty Roll pauses with a full interval";

    // The picture has already left and the other collection is unknown, so both removals fail.
    // Both name a source, which makes the count of two events below prove that failures are not
    // reported.
    push(worker->removeImgId(c, QStringLiteral("a3"), source(QStringLiteral("Roll"))));
    push(worker->removeLiked(QStringLiteral("x' OR 1=1 --"), std::nullopt, source(QStringLiteral("Roll"))));
    const auto removes = events<TrackerService::Remove>();
    ASSERT_EQ(removes.size(), 2u) << "the failed removes send nothing";
    EXPECT_FALSE(removes[0].imgId);
    EXPECT_EQ(removes[1].imgId, QStringLiteral("a3"));

    push(worker->appendLiked(c, std::nullopt, {}));
    push(worker->removeLiked(c, std::nullopt, {}));
    EXPECT_EQ(service->count<Package>(), 0);
    EXPECT_EQ(service->count<Wallpaper>(), 0);
}

TEST_F(QueueWorkerRoll, APushAfterTheWorkerIsGoneDoesNothing)
{
    storeCollection(collection(c, {image("A")}));
    start();
    // The command is made while the worker lives and is pushed after the test has let go of the
    // worker; it must neither keep the worker alive nor reach into a destroyed one.
    const auto append = worker->appendLiked(c, std::nullopt, {});
    worker.reset();
    push(append);
    EXPECT_EQ(service->count<Wallpaper>(), 0);
}

} // namespace
} // namespace velora::test
