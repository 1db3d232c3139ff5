/*
 * Tests how rotation, play order, the play and pause toggle and the interval act on the pictures
 * in the Roll. Each test fills the store through the fixture, then either pushes a command or
 * writes to one of the worker's subjects, and compares the pictures shown, the pictures waiting,
 * the stored settings and the tracker events. The subjects are written and observed through the
 * same object, so some tests check the stored value against what a subscriber received. Results of
 * a subject write are read only after settle().
 */
#include "player/QueueWorkerFixture.h"

#include <cmath>
#include <limits>

namespace velora::test {
namespace {

using QueueWorkerRotation = QueueWorkerTest;

QStringList list(std::initializer_list<const char*> ids)
{
    QStringList result;
    for (const char* id : ids)
        result << QString::fromLatin1(id);
    return result;
}

TEST_F(QueueWorkerRotation, OneAtATimeMovesEveryPictureOneScreenOn)
{
    startWithRoll(list({"A", "B", "C", "D", "E"}), 3, RotateMode::oneAtTime());
    ASSERT_EQ(shown(), list({"A", "B", "C"}));
    // The Roll turns like a ring by one place: A B C shown and D E waiting become B C D shown and
    // E A waiting. The picture that leaves the first screen goes behind those already waiting.
    push(worker->next(source(QStringLiteral("Menu App"))));
    EXPECT_EQ(shown(), list({"B", "C", "D"}));
    EXPECT_EQ(waiting(), list({"E", "A"}));
    // Each of the three screens gets another picture, so there is one event per screen rather than
    // one per rotation, and each event carries the count 3.
    const auto skips = events<TrackerService::Skip>();
    ASSERT_EQ(skips.size(), 3u);
    for (const auto& skip : skips) {
        EXPECT_EQ(skip.src, TrackerService::Source::menuApp);
        EXPECT_EQ(skip.count, 3);
        EXPECT_EQ(skip.clnId, QStringLiteral("c"));
    }
    for (const auto& slot : storedSlots())
        EXPECT_FALSE(slot.original());
}

TEST_F(QueueWorkerRotation, FewAtATimePutsANewPictureOnEveryScreen)
{
    startWithRoll(list({"A", "B", "C", "D", "E"}), 2, RotateMode::fewAtTime());
    ASSERT_EQ(shown(), list({"A", "B"}));
    // Here the ring turns by the number of screens, two: A B shown and C D E waiting become C D
    // shown and E A B waiting.
    push(worker->next({}));
    EXPECT_EQ(shown(), list({"C", "D"}));
    EXPECT_EQ(waiting(), list({"E", "A", "B"}));
    EXPECT_TRUE(events<TrackerService::Skip>().empty()) << "no source, no event";
}

TEST_F(QueueWorkerRotation, SameWithOnePictureAssignsItAgainWithoutItsFile)
{
    startWithRoll(list({"A"}), 2, RotateMode::same());
    // The file has to arrive before the rotation. Otherwise the slots would have no original to
    // lose and the last loop would pass without proving anything.
    loader->succeed(QStringLiteral("A"), QUrl::fromLocalFile(QStringLiteral("/cache/A/original")));
    settle();
    ASSERT_TRUE(storedSlots().front().original());
    push(worker->next({}));
    EXPECT_EQ(shown(), list({"A", "A"}));
    for (const auto& slot : storedSlots())
        EXPECT_FALSE(slot.original());
}

TEST_F(QueueWorkerRotation, ARotationOfAnEmptyRollChangesNothing)
{
    start();
    const PlayerStatus before = settings->playerStatus();
    // A source is passed on purpose: a rotation that really took place would then leave Skip
    // events, so the empty event list shows that nothing ran.
    push(worker->next(source(QStringLiteral("Roll"))));
    EXPECT_TRUE(tracker->events().empty());
    EXPECT_EQ(settings->playerStatus(), before);
}

TEST_F(QueueWorkerRotation, TotalDurationFollowsModeAndScreens)
{
    startWithRoll(list({"A", "B", "C", "D", "E"}), 2, RotateMode::same());
    Latest<double> totals;
    worker->totalDuration().subscribe([&](double total) { totals(total); });
    worker->interval().onNext(100);
    settle();
    EXPECT_EQ(totals.value(), 500.0);
    const std::vector<std::pair<RotateMode, double>> rows{
        {RotateMode::oneAtTime(), 1000.0}, {RotateMode::fewAtTime(), 200.0}, {RotateMode::same(), 500.0}};
    // With 5 pictures, 2 screens and an interval of 100, one at a time gives 5 * 2 * 100 = 1000,
    // few at a time gives 2 * 100 = 200 (two whole groups of two, the fifth picture not counted),
    // and same gives 5 * 100 = 500.
    for (const auto& [mode, total] : rows) {
        worker->rotateMode().onNext(mode);
        settle();
        EXPECT_EQ(totals.value(), total);
    }
    // The last row left the same mode in force with a total of 500, so the 0 comes from the
    // missing screens and not from an empty Roll.
    screens->setScreens({});
    worker->interval().onNext(100);
    settle();
    EXPECT_EQ(totals.value(), 0.0);
}

TEST_F(QueueWorkerRotation, TheModeIsForcedWhileTheRollHasFewerPicturesThanScreens)
{
    struct Row {
        const char* name;
        RotateMode stored;
        int pictures;
        RotateMode expected;
    };
    // Only the strict cases change the stored mode: fewer pictures than screens forces it, more
    // pictures than screens frees it. With equal numbers it stays as it was, plain or forced,
    // which is why that case has two rows.
    const std::vector<Row> rows{
        {"plain, as many as screens", RotateMode::fewAtTime(), 2, RotateMode::fewAtTime()},
        {"forced, as many as screens", RotateMode::forced(RotateMode::fewAtTime()), 2, RotateMode::forced(RotateMode::fewAtTime())},
        {"plain, too few", RotateMode::fewAtTime(), 1, RotateMode::forced(RotateMode::fewAtTime())},
        {"forced, more than screens", RotateMode::forced(RotateMode::fewAtTime()), 3, RotateMode::fewAtTime()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one fixture, so the worker of the row before has to go before its slots,
        // wallpapers and packages are removed. Each row then starts from an empty store.
        worker.reset();
        job([&] {
            service->remove<Slot>();
            service->remove<Wallpaper>();
            service->remove<Package>();
        });
        QStringList ids;
        for (int i = 0; i < row.pictures; ++i)
            ids << QStringLiteral("p%1").arg(i);
        startWithRoll(ids, 2, row.stored);
        EXPECT_EQ(settings->rotateMode(), row.expected);
    }
}

TEST_F(QueueWorkerRotation, TheUserCannotChangeAForcedMode)
{
    // One picture for two screens is too few, so the mode is already forced when the test tries to
    // write another one.
    startWithRoll(list({"A"}), 2, RotateMode::oneAtTime());
    Latest<RotateMode> modes;
    worker->rotateMode().asObservable().subscribe([&](const RotateMode& mode) { modes(mode); });
    ASSERT_EQ(settings->rotateMode(), RotateMode::forced(RotateMode::oneAtTime()));
    worker->rotateMode().onNext(RotateMode::same());
    settle();
    EXPECT_EQ(settings->rotateMode(), RotateMode::forced(RotateMode::oneAtTime()));
    EXPECT_EQ(modes.value(), RotateMode::forced(RotateMode::oneAtTime()));
}

TEST_F(QueueWorkerRotation, ShuffleReordersTheWaitingPicturesAndOrderedRestoresThem)
{
    startWithRoll(list({"A", "B", "C", "D"}));
    ASSERT_EQ(waiting(), list({"B", "C", "D"}));
    // Always the last candidate: B C D -> D C B -> D B C.
    worker->setShuffleEngine([](std::uint32_t bound) { return bound - 1; });
    worker->playerMode().onNext(PlayerMode::Case::shuffled);
    settle();
    EXPECT_EQ(waiting(), list({"D", "B", "C"}));
    EXPECT_EQ(shown(), list({"A"}));
    worker->playerMode().onNext(PlayerMode::Case::shuffled);
    settle();
    EXPECT_EQ(waiting(), list({"D", "B", "C"})) << "the same mode does not reshuffle";
    worker->playerMode().onNext(PlayerMode::Case::ordered);
    settle();
    EXPECT_EQ(waiting(), list({"B", "C", "D"}));
}

TEST_F(QueueWorkerRotation, TogglePausesAndResumesWithTheTimeLeft)
{
    start();
    const PlayerStatus empty = settings->playerStatus();
    push(worker->toggle(source(QStringLiteral("Roll"))));
    EXPECT_EQ(settings->playerStatus(), empty) << "an empty Roll changes nothing";

    storeCollection(collection(QStringLiteral("c"), {image(QStringLiteral("A")), image(QStringLiteral("B"))}));
    push(worker->appendLiked(QStringLiteral("c"), std::nullopt, {}));
    // The fire date lies 30 seconds in the past, so pausing stores -30 rather than clamping the
    // time left to zero.
    settings->setPlayerStatus(PlayerStatus::playing(now().addingSeconds(-30)));
    push(worker->toggle(source(QStringLiteral("Roll"))));
    ASSERT_TRUE(settings->playerStatus().as<PlayerStatus::Paused>());
    EXPECT_NEAR(remaining(settings->playerStatus()), -30, 1) << "an overdue fire date leaves a negative time";

    settings->setPlayerStatus(PlayerStatus::paused(120));
    push(worker->toggle(source(QStringLiteral("Roll"))));
    ASSERT_TRUE(settings->playerStatus().as<PlayerStatus::Playing>());
    EXPECT_NEAR(remaining(settings->playerStatus()), 120, 1);
    const auto plays = events<TrackerService::Play>();
    // One automatic start when the Roll got its first pictures, then one per toggle.
    ASSERT_EQ(plays.size(), 3u);
    EXPECT_FALSE(plays[1].value);
    EXPECT_TRUE(plays[2].value);
    EXPECT_EQ(plays[2].imgId, QStringLiteral("A"));
}

TEST_F(QueueWorkerRotation, ANewIntervalRestartsTheCountdown)
{
    startWithRoll(list({"A", "B"}));
    Latest<double> intervals;
    worker->interval().asObservable().subscribe([&](double seconds) { intervals(seconds); });
    worker->interval().onNext(100);
    settle();
    EXPECT_NEAR(remaining(settings->playerStatus()), 100, 1);
    EXPECT_EQ(intervals.values(), (std::vector<double>{3600, 100}));

    // After 40 seconds 60 would be left, so a reading near 100 can only come from a restarted
    // countdown.
    advance(40);
    worker->interval().onNext(100);
    settle();
    EXPECT_NEAR(remaining(settings->playerStatus()), 100, 1) << "the same interval restarts too";
    EXPECT_EQ(intervals.values().size(), 2u) << "but is not delivered again";

    ConsoleCapture console;
    // NaN and infinity are refused: each leaves one console line, and the interval of 100 stays in
    // force.
    worker->interval().onNext(std::nan(""));
    worker->interval().onNext(std::numeric_limits<double>::infinity());
    settle();
    EXPECT_EQ(console.lines().size(), 2);
    EXPECT_EQ(settings->rotateInterval(), 100);

    worker->interval().onNext(-5);
    settle();
    EXPECT_EQ(settings->rotateInterval(), 3600) << "stored, and read as the default";
}

TEST_F(QueueWorkerRotation, TheIntervalStreamShowsTheIntervalInForce)
{
    startWithRoll(list({"A", "B"}));
    Latest<double> intervals;
    worker->interval().asObservable().subscribe([&](double seconds) { intervals(seconds); });
    struct Row {
        double written;
        double inForce;
    };
    // Zero and negative values read back as the default 3600. The last two rows both end at 3600,
    // so the stream delivers it once for them: five rows plus the initial value give five
    // deliveries, not six.
    const std::vector<Row> rows{{100, 100}, {-5, 3600}, {200, 200}, {0, 3600}, {-0.5, 3600}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.written);
        worker->interval().onNext(row.written);
        settle();
        EXPECT_EQ(intervals.value(), row.inForce);
        EXPECT_EQ(settings->rotateInterval(), row.inForce);
        EXPECT_NEAR(remaining(settings->playerStatus()), row.inForce, 1);
    }
    EXPECT_EQ(intervals.values(), (std::vector<double>{3600, 100, 3600, 200, 3600})) << "a refused value is never shown";
}

TEST_F(QueueWorkerRotation, AWriteWhileStoppedIsNotStoredNorReplayed)
{
    makeWorker();
    Latest<double> intervals;
    worker->interval().asObservable().subscribe([&](double seconds) { intervals(seconds); });
    // The worker exists but has not been started, so this value is dropped. The later start() must
    // neither store it nor hand it to the subscriber, who sees 3600 once.
    worker->interval().onNext(100);
    settle();
    start();
    EXPECT_EQ(settings->rotateInterval(), 3600);
    EXPECT_EQ(intervals.values(), std::vector<double>{3600});
}

} // namespace
} // namespace velora::test
