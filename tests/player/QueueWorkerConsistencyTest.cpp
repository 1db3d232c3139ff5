/*
 * Checks that the stored slots, the waiting pictures, the rotate mode, the timing and the
 * published streams still agree after a first start, after screens come, go or swap, and after
 * pictures leave the Roll. The usual path is startWithRoll(), a change sent through the fake
 * screen monitor or one of the worker's observers, settle(), then a look at the store, the
 * settings and the streams. The store runs its jobs on a queue of its own, so an expectation
 * placed before settle() could still read the state from before the change.
 */
#include "player/QueueWorkerFixture.h"

namespace velora::test {
namespace {

class QueueWorkerConsistency : public QueueWorkerTest {
protected:
    void finishLoad(const QString& id)
    {
        loader->succeed(id, QUrl::fromLocalFile(QStringLiteral("/cache/%1/original").arg(id)));
        settle();
    }

    // Lists every slot marked main, so a comparison with a one-item list also proves that no
    // second slot kept the mark.
    QStringList mains() const
    {
        QStringList list;
        for (const auto& slot : storedSlots())
            if (slot.isMain())
                list << slot.id();
        return list;
    }
};

TEST_F(QueueWorkerConsistency, FirstStartGivesTheScreenTheFirstWaitingPicture)
{
    const auto pkg = packageSegment(QStringLiteral("c"));
    job([&] {
        service->create(Package(pkg, {Wallpaper(WallpaperSegment(image("A"), pkg, at(0), at(1), at(1))),
                                      Wallpaper(WallpaperSegment(image("B"), pkg, at(0), at(2), at(2))),
                                      Wallpaper(WallpaperSegment(image("C"), pkg, at(0), at(3), at(3)))}),
                        true);
    });
    settings->setPlayerStatus(PlayerStatus::paused(77));
    Latest<rx::Unit> sets;
    // Made here and not by start(), which would leave no moment to subscribe before the restore;
    // start() keeps a worker that already exists.
    makeWorker();
    worker->wallpaperSet().subscribe([&](const rx::Unit& unit) { sets(unit); });
    start();
    EXPECT_EQ(shown(), QStringList{"A"});
    EXPECT_EQ(storedSlots().front().id(), QStringLiteral("1"));
    EXPECT_TRUE(storedSlots().front().isMain());
    EXPECT_EQ(settings->playerStatus(), PlayerStatus::paused(77));
    EXPECT_EQ(sets.values().size(), 1u);
    EXPECT_EQ(loader->requested(), (QStringList{"A", "B", "C"})) << "playing first, then waiting";
}

TEST_F(QueueWorkerConsistency, AConnectedScreenGetsAPictureByTheMode)
{
    struct Row {
        const char* name;
        RotateMode mode;
        QStringList after;
    };
    const std::vector<Row> rows{
        {"same", RotateMode::same(), {"A", "A"}},
        {"few at a time", RotateMode::fewAtTime(), {"A", "B"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // start() makes a worker only when there is none, so without this the second row would run
        // on the old worker, which still listens to the previous screen monitor.
        worker.reset();
        job([&] {
            service->remove<Slot>();
            service->remove<Wallpaper>();
            service->remove<Package>();
        });
        startWithRoll({"A", "B", "C", "D", "E"}, 1, row.mode);
        finishLoad(QStringLiteral("A"));
        screens->setScreens(screenList(2));
        settle();
        EXPECT_EQ(shown(), row.after);
        EXPECT_TRUE(storedSlots()[0].original()) << "the kept screen keeps its file";
        // In the "same" row both slots show A, yet the new slot has no file: a loaded file belongs
        // to one slot and is not taken over from its neighbour.
        EXPECT_FALSE(storedSlots()[1].original());
    }
}

TEST_F(QueueWorkerConsistency, ADisconnectedScreenGivesBackItsPictureAndRestartsTheTiming)
{
    startWithRoll({"A", "B", "C", "D", "E"}, 2, RotateMode::fewAtTime());
    advance(1000);
    screens->setScreens(screenList(1));
    settle();
    EXPECT_EQ(shown(), QStringList{"A"});
    EXPECT_EQ(waiting(), (QStringList{"B", "C", "D", "E"})) << "with its old place";
    // Without the restart, 3600 - 1000 = 2600 seconds would be left.
    EXPECT_NEAR(remaining(settings->playerStatus()), 3600, 1) << "1 removed, 1 screen left";
}

TEST_F(QueueWorkerConsistency, AReplacedScreenGetsANewSlot)
{
    startWithRoll({"A", "B"}, 1);
    advance(1000);
    screens->setScreens({screen(7, true)});
    settle();
    ASSERT_EQ(storedSlots().size(), 1u);
    EXPECT_EQ(storedSlots()[0].id(), QStringLiteral("7"));
    EXPECT_EQ(shown(), QStringList{"A"});
    // Screen 7 takes the place of screen 1, so the one screen there was is gone and the timing
    // starts afresh, though A stays on show.
    EXPECT_NEAR(remaining(settings->playerStatus()), 3600, 1);

    advance(1000);
    screens->setScreens({screen(7, true), screen(8)});
    settle();
    screens->setScreens({screen(7, true), screen(9)});
    settle();
    EXPECT_EQ(storedSlots()[1].id(), QStringLiteral("9"));
    // The timing restarted when screen 7 came, and 1000 seconds have passed since: 3600 - 1000 =
    // 2600. Swapping 8 for 9 leaves screen 7 in place and does not restart it.
    EXPECT_NEAR(remaining(settings->playerStatus()), 2600, 1) << "1 removed of 2 screens: the timing goes on";
}

TEST_F(QueueWorkerConsistency, KeptSlotsFollowTheMainScreenAndTheActiveFlag)
{
    startWithRoll({"A", "B", "C"}, 2, RotateMode::fewAtTime());
    Latest<QList<DesktopEntry>> desktops;
    worker->desktops().subscribe([&](const QList<DesktopEntry>& list) { desktops(list); });
    settle();
    screens->setScreens({screen(2, true), screen(1)});
    settle();
    EXPECT_EQ(mains(), QStringList{"2"});
    // The slots are read main screen first, so the new main screen moves to the front although its
    // id is the higher one.
    EXPECT_EQ(storedSlots()[0].id(), QStringLiteral("2"));
    ASSERT_TRUE(desktops.value());
    EXPECT_TRUE(desktops.value()->at(0).isMain);
    EXPECT_FALSE(desktops.value()->at(1).isMain);

    const auto published = desktops.values().size();
    // Differs from screen(1) only in the last field, which screen() sets to true; that one change
    // must reach the slot and publish exactly one more list.
    screens->setScreens({screen(2, true), ScreenSnapshot{1, false, false, false}});
    settle();
    EXPECT_FALSE(storedSlots()[1].isActive());
    EXPECT_EQ(desktops.values().size(), published + 1);
}

TEST_F(QueueWorkerConsistency, AScreenConnectedAfterAManualSetShowsTheMainScreensPicture)
{
    startWithRoll({"A", "B"}, 2, RotateMode::same());
    ASSERT_EQ(shown(), (QStringList{"A", "A"}));
    // The value sent is the id of the slot to change, so push(), which sends a unit, does not fit
    // here. Afterwards the two screens differ in spite of the "same" mode, which lets the third
    // screen show whose picture it copies.
    worker->set(QStringLiteral("c"), QStringLiteral("B"), {}).onNext(QStringLiteral("2"));
    settle();
    ASSERT_EQ(shown(), (QStringList{"A", "B"}));
    screens->setScreens(screenList(3));
    settle();
    EXPECT_EQ(shown(), (QStringList{"A", "B", "A"}));
}

TEST_F(QueueWorkerConsistency, AMomentWithoutScreensLeavesThePlayerAsItWas)
{
    startWithRoll({"A", "B"}, 1);
    const PlayerStatus playing = settings->playerStatus();
    ASSERT_TRUE(playing.as<PlayerStatus::Playing>());
    Latest<PlayerStatus> statuses;
    worker->playerStatus().subscribe([&](const PlayerStatus& status) { statuses(status); });
    screens->setScreens({});
    settle();
    screens->setScreens(screenList(1));
    settle();
    // The whole status is compared, fire date included; settle() does not move the virtual clock,
    // so a restarted timer alone would not show here, but the list of statuses below would still
    // gain an entry.
    EXPECT_EQ(settings->playerStatus(), playing);
    EXPECT_EQ(statuses.values(), std::vector<PlayerStatus>{playing}) << "nothing of the failed run is published";
    EXPECT_EQ(shown(), QStringList{"A"});
}

TEST_F(QueueWorkerConsistency, RemovingAPictureForcesTheModeWhenTooFewAreLeft)
{
    startWithRoll({"A", "B", "C"}, 3, RotateMode::oneAtTime());
    ASSERT_EQ(shown(), (QStringList{"A", "B", "C"}));
    push(worker->removeImgId(QStringLiteral("c"), QStringLiteral("C"), {}));
    // Two pictures cannot fill three screens one each, so the mode is wrapped in forced(), which
    // remembers the chosen mode for later.
    EXPECT_EQ(settings->rotateMode(), RotateMode::forced(RotateMode::oneAtTime()));
    EXPECT_EQ(shown(), (QStringList{"A", "A", "A"}));
    EXPECT_EQ(waiting(), QStringList{"B"});

    storeCollection(collection(QStringLiteral("more"), {image("D"), image("E")}));
    push(worker->appendLiked(QStringLiteral("more"), std::nullopt, {}));
    // B and A plus D and E make four pictures for three screens, enough for the remembered mode to
    // return.
    EXPECT_EQ(settings->rotateMode(), RotateMode::oneAtTime());
    const QStringList after = shown();
    EXPECT_EQ(after.size(), 3);
    EXPECT_EQ(QSet<QString>(after.begin(), after.end()).size(), 3) << "a picture of its own on each screen";
}

TEST_F(QueueWorkerConsistency, RemovingTheLastPictureEmptiesTheRollAndKeepsTheDesktops)
{
    startWithRoll({"A"}, 1);
    finishLoad(QStringLiteral("A"));
    Latest<QList<DesktopEntry>> desktops;
    worker->desktops().subscribe([&](const QList<DesktopEntry>& list) { desktops(list); });
    settle();
    const auto before = desktops.values().size();
    push(worker->removeImgId(QStringLiteral("c"), QStringLiteral("A"), {}));
    EXPECT_EQ(service->count<Slot>() + service->count<Wallpaper>() + service->count<Package>(), 0);
    EXPECT_EQ(settings->playerStatus(), PlayerStatus::paused(3600));
    // The desktop keeps the picture it has: an emptied Roll publishes no empty list that would
    // clear it.
    EXPECT_EQ(desktops.values().size(), before);
}

} // namespace
} // namespace velora::test
