/*
 * Checks how the queue worker moves between stopped, preparing and working, and what its rotation
 * timer and stored status do meanwhile. Two tests call the transition rules and value types
 * directly; the others run a worker on the fixture's settings and scheduler. These bring the
 * player to a known state, push a command or change sleep, screens, disk or network, let the work
 * settle, then read the machine state, status, slots or tracker events. One helper blocks the
 * store's queue and another takes the screens away between two looks, to force orders of events.
 */
#include "player/QueueWorkerFixture.h"
#include "player/QueueWorkerRules.h"

#include "foundation/HttpClient.h"
#include "foundation/Paths.h"
#include "player/PictureLoader.h"

#include <QDir>
#include <QFile>
#include <condition_variable>

namespace velora::test {
namespace {

using Case = MachineState::Case;

// One row of the table: an empty `to` means the rules refuse the input in that state, and `name`
// is printed when a check fails.
struct RuleCase {
    const char* name;
    MachineState from;
    MachineInput input;
    std::optional<MachineState> to;
};

TEST(QueueWorkerRules, DecideEveryStateAndInputAsTheTableSays)
{
    // With empty effects, asking the rules for a transition starts no job and no timer, so they
    // can be tested as a plain function.
    const auto rules = queueWorkerRules([](const MachineInput&) { return QueueWorkerRules::Effect::empty(); },
                                        QueueWorkerRules::Effect::empty());
    const auto refresh = MachineInput::refresh(command::UpdateScreens{});
    // The number in preparing(n) is how many answers are still due after the next one. From
    // working, two refreshes give preparing(0) and then preparing(1); the first apply brings that
    // back to preparing(0) and the second to working.
    const std::vector<RuleCase> cases{
        {"sleep while stopped", MachineState::initial(), MachineInput::sleep(), std::nullopt},
        {"sleep while working", MachineState::working(), MachineInput::sleep(), MachineState::initial()},
        {"sleep while preparing", MachineState::preparing(3), MachineInput::sleep(), MachineState::initial()},
        {"last apply", MachineState::preparing(0), MachineInput::apply(), MachineState::working()},
        {"apply with more pending", MachineState::preparing(2), MachineInput::apply(), MachineState::preparing(1)},
        {"apply while working", MachineState::working(), MachineInput::apply(), std::nullopt},
        {"apply while stopped", MachineState::initial(), MachineInput::apply(), std::nullopt},
        {"command while preparing", MachineState::preparing(1), refresh, MachineState::preparing(2)},
        {"command while working", MachineState::working(), refresh, MachineState::preparing(0)},
        {"command while stopped", MachineState::initial(), refresh, std::nullopt},
        {"restore while stopped", MachineState::initial(), MachineInput::restore(), MachineState::preparing(0)},
        {"restore while working", MachineState::working(), MachineInput::restore(), std::nullopt},
        {"restore while preparing", MachineState::preparing(0), MachineInput::restore(), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto decided = rules(c.from, c.input);
        ASSERT_EQ(decided.has_value(), c.to.has_value()) << c.name;
        if (!decided)
            continue;
        // Value and count are compared apart because state equality ignores the count:
        // preparing(1) == preparing(2) holds, so comparing whole states would let a wrong count
        // pass.
        EXPECT_EQ(decided->first.value(), c.to->value()) << c.name;
        EXPECT_EQ(decided->first.pending(), c.to->pending()) << c.name;
    }
}

TEST(QueueWorkerValues, EqualityIgnoresCountsAndCommandsAndErrorsCountByPosition)
{
    EXPECT_EQ(MachineState::preparing(0), MachineState::preparing(5));
    EXPECT_NE(MachineState::initial(), MachineState::working());
    EXPECT_EQ(MachineInput::refresh(command::UpdateScreens{}), MachineInput::refresh(command::NextSetOfImages{}));
    EXPECT_NE(MachineInput::apply(), MachineInput::restore());
    EXPECT_EQ(QueueWorkerError(QueueWorkerError::Case::deallocated).code(), 0);
    EXPECT_EQ(QueueWorkerError(QueueWorkerError::Case::tryManuallyUpdateForcedValue).code(), 9);
    // The positions are pinned as numbers: another alternative put ahead of UpdateScreens would
    // move it from 12 to 13 and fail here.
    EXPECT_EQ(Command(command::UpdateScreens{}).index(), 12u);
    EXPECT_EQ(Command(command::Set{}).index(), 0u);
}

// A job that holds the store's queue until opened; once it is reached, every job queued before
// it has ended. Opens when it goes, so that a failing test does not leave the queue held.
class StoreGate {
public:
    explicit StoreGate(const StorageServiceProtocol& storage)
    {
        // The job holds its own reference to the shared state, so the mutex and the condition
        // outlive the gate if the job is still using them.
        storage.perform<bool>([state = state_](const bool&) {
            std::unique_lock lock(state->mutex);
            state->reached = true;
            // Waiting gives up the mutex, so reached() and open() can take it meanwhile. The
            // predicate is tested first, so a gate opened before its job runs does not block, and
            // a spurious wake goes back to waiting.
            state->released.wait(lock, [&] { return state->open; });
        }).second.onNext(true);
    }
    ~StoreGate() { open(); }
    StoreGate(const StoreGate&) = delete;
    StoreGate& operator=(const StoreGate&) = delete;

    bool reached() const
    {
        const std::lock_guard lock(state_->mutex);
        return state_->reached;
    }
    void open()
    {
        {
            // The flag changes under the mutex so that the job cannot find it false and fall
            // asleep just after the notification has gone out.
            const std::lock_guard lock(state_->mutex);
            state_->open = true;
        }
        state_->released.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable released;
        bool reached = false;
        bool open = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Screens that can vanish right after the next look, as when a monitor goes during a wake.
class VanishingScreens final : public ScreenMonitorProtocol {
public:
    explicit VanishingScreens(QList<ScreenSnapshot> screens) : screens_(std::move(screens)) {}

    // This list is empty and the stream below sends nothing, so a worker is not told when the
    // screens go or return; its next snapshot() shows it.
    QList<desktop::Screen> screens() const override { return {}; }
    rx::Observable<QList<desktop::Screen>> screensChanges() const override { return rx::Observable<QList<desktop::Screen>>::never(); }
    QList<ScreenSnapshot> snapshot() const override
    {
        // The check and the countdown share one lock, so two looks at once cannot both use the
        // last one. After vanishAfterNextLook() the first look returns the screens and takes the
        // count from 1 to 0; later looks return an empty list until comeBack().
        const std::lock_guard lock(mutex_);
        if (looksLeft_ == 0)
            return {};
        if (looksLeft_ > 0)
            --looksLeft_;
        return screens_;
    }

    void vanishAfterNextLook()
    {
        const std::lock_guard lock(mutex_);
        looksLeft_ = 1;
    }
    void comeBack()
    {
        const std::lock_guard lock(mutex_);
        looksLeft_ = -1;
    }

private:
    mutable std::mutex mutex_;
    // Looks still answered with the screens: negative means no limit, 0 means they are gone.
    // Mutable because the const snapshot() counts it down.
    mutable int looksLeft_ = -1;
    QList<ScreenSnapshot> screens_;
};

class QueueWorkerMachine : public QueueWorkerTest {
protected:
    void SetUp() override
    {
        storeCollection(collection(QStringLiteral("c"), {image(QStringLiteral("a")), image(QStringLiteral("b"))}));
    }

    // A Roll of a and b, one screen, playing.
    void startPlaying()
    {
        start();
        ASSERT_EQ(worker->machineState().value(), Case::working);
        // Adding to an empty Roll resumes the paused player with its full interval.
        push(worker->appendLiked(QStringLiteral("c"), std::nullopt, {}));
        ASSERT_TRUE(settings->playerStatus().as<PlayerStatus::Playing>());
    }

    // Tells the timer's rotations from other skips by their source. The tracker's events add up
    // over a test, so a test that loops takes this count before a step and compares afterwards.
    std::size_t autoSkips() const
    {
        const auto skips = events<TrackerService::Skip>();
        return std::size_t(std::count_if(skips.begin(), skips.end(),
                                         [](const auto& skip) { return skip.src == TrackerService::Source::auto_; }));
    }
};

TEST_F(QueueWorkerMachine, TheStatusStreamStartsWithTheStoredStatusBeforeAnyRestore)
{
    settings->setPlayerStatus(PlayerStatus::paused(42));
    // The worker is not started, and the list is checked right after subscribing with no time
    // advanced, so its one value must come from the stored settings.
    makeWorker();
    Latest<PlayerStatus> statuses;
    worker->playerStatus().subscribe([&](const PlayerStatus& status) { statuses(status); });
    EXPECT_EQ(statuses.values(), std::vector<PlayerStatus>{PlayerStatus::paused(42)});
}

TEST_F(QueueWorkerMachine, RefusesCommandsBeforeStartAndDoesNotRunThemLater)
{
    makeWorker();
    // A command refused while stopped is dropped, not queued: after the start there is still no
    // wallpaper and no event, although this push names a source.
    push(worker->appendLiked(QStringLiteral("c"), std::nullopt, source(QStringLiteral("Roll"))));
    EXPECT_EQ(worker->machineState().value(), Case::initial);
    EXPECT_EQ(service->count<Wallpaper>(), 0);
    start();
    EXPECT_EQ(worker->machineState().value(), Case::working);
    EXPECT_EQ(service->count<Wallpaper>(), 0);
    EXPECT_TRUE(tracker->events().empty());
}

TEST_F(QueueWorkerMachine, RunsTwoCommandsPushedTogetherOneAfterTheOther)
{
    start();
    push(worker->appendLiked(QStringLiteral("c"), std::nullopt, {}));
    const auto next = worker->next(source(QStringLiteral("Menu App")));
    // Nothing settles between the two pushes, so the second has to be counted while the first is
    // still under way. With two pictures and one screen, two rotations go from a to b and back to
    // a.
    next.onNext(rx::Unit{});
    next.onNext(rx::Unit{});
    settle();
    EXPECT_EQ(worker->machineState().value(), Case::working);
    // Two rotations: each skipped the one picture then on the screen.
    const auto skips = events<TrackerService::Skip>();
    ASSERT_EQ(skips.size(), 2u);
    EXPECT_EQ(skips[0].imgId, QStringLiteral("a"));
    EXPECT_EQ(skips[1].imgId, QStringLiteral("b"));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("a")});
}

TEST_F(QueueWorkerMachine, AnApplyFromBeforeASleepDoesNotEndTheNextRestore)
{
    startPlaying();
    // A command accepted before the sleep runs after the wake, and the machine decides its
    // answer before the restore's job has run.
    StoreGate beforeCommand(*service);
    // The store's queue fixes the order: first gate, toggle, second gate, then the restore.
    // Advancing by zero after a step lets the worker queue its job before the next one is added.
    worker->toggle(source(QStringLiteral("Roll"))).onNext(rx::Unit{});
    scheduler->advanceBy(std::chrono::seconds(0));
    StoreGate betweenJobs(*service);
    worker->stop();
    scheduler->advanceBy(std::chrono::seconds(0));
    worker->start();
    scheduler->advanceBy(std::chrono::seconds(0));
    // Opening the first gate lets the toggle's job end. Once the second gate is reached the
    // toggle's answer is ready, and the next advance hands it to the machine. If it counted for
    // the new run, preparing(0) would become working with the restore still blocked.
    beforeCommand.open();
    ASSERT_TRUE(waitUntil([&] { return betweenJobs.reached(); }));
    scheduler->advanceBy(std::chrono::seconds(0));
    EXPECT_EQ(worker->machineState().value(), Case::preparing) << "the restore is still to run";
    betweenJobs.open();
    settle();
    EXPECT_EQ(worker->machineState().value(), Case::working);
    ASSERT_TRUE(settings->playerStatus().as<PlayerStatus::Playing>());
    // The timer is armed: the rotation comes when the status says.
    const double left = remaining(settings->playerStatus());
    advance(left + 1);
    EXPECT_EQ(autoSkips(), 1u);
}

TEST_F(QueueWorkerMachine, AJobWhoseStoreCannotOpenStillReturnsTheMachineToWorking)
{
    // A fresh store location that cannot be made: the restore's job fails before its body.
    const QString blocked = dirs.root() + QStringLiteral("/blocked");
    // A plain file takes the place of the data directory, so no folder can be created below it.
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    qputenv("XDG_DATA_HOME", blocked.toUtf8());
    auto failing = std::make_shared<RealmStorageService>();
    worker = QueueWorker::create(failing, sleep, screens, settings, loader, tracker, nullptr, reachability, nullptr,
                                 [this] { return now(); });
    worker->start();
    // Reaching working proves that a failed job still gives its answer: without an apply, the
    // start would leave the machine in preparing(0).
    EXPECT_TRUE(waitUntil([&] {
        scheduler->advanceBy(std::chrono::seconds(0));
        return worker->machineState().value() == Case::working;
    }));
}

TEST_F(QueueWorkerMachine, SleepFreezesTheStatusAndWakeThawsIt)
{
    startPlaying();
    struct Row {
        const char* name;
        PlayerStatus beforeSleep;
        PlayerStatus::State frozenState;
        double left;
        bool playsAfterWake;
    };
    const std::vector<Row> rows{
        {"playing with 300 s left", PlayerStatus::playing(now().addingSeconds(300)), PlayerStatus::State::wasPlaying, 300,
         true},
        {"paused with 600 s left", PlayerStatus::paused(600), PlayerStatus::State::wasPaused, 600, false},
    };
    for (const auto& row : rows) {
        settings->setPlayerStatus(row.beforeSleep);
        const std::size_t skipsBefore = autoSkips();
        sleep->setAsleep(true);
        settle();
        const PlayerStatus asleep = settings->playerStatus();
        const auto* frozen = asleep.as<PlayerStatus::Suspended>();
        ASSERT_TRUE(frozen) << row.name;
        EXPECT_EQ(frozen->state, row.frozenState) << row.name;
        EXPECT_NEAR(frozen->remaining, row.left, 2) << row.name;
        // Goes 10 s past the old deadline while asleep, 310 s in the first row, where a timer
        // still armed would rotate. Time asleep is not used up either: the wake finds the same 300
        // s left.
        advance(row.left + 10);
        EXPECT_EQ(autoSkips(), skipsBefore) << row.name << ": no timer while asleep";

        sleep->setAsleep(false);
        settle();
        const PlayerStatus thawed = settings->playerStatus();
        EXPECT_EQ(thawed.as<PlayerStatus::Playing>() != nullptr, row.playsAfterWake) << row.name;
        EXPECT_NEAR(remaining(thawed), row.left, 2) << row.name;
        // Looks at both sides of the new deadline: with 300 s left, 295 s bring no skip and 305 s
        // bring one. The paused row gets none at either point.
        advance(row.left - 5);
        EXPECT_EQ(autoSkips(), skipsBefore) << row.name;
        advance(10);
        EXPECT_EQ(autoSkips(), skipsBefore + (row.playsAfterWake ? 1 : 0)) << row.name;
        if (row.playsAfterWake)
            settings->setPlayerStatus(PlayerStatus::paused(1));
    }
}

TEST_F(QueueWorkerMachine, AWakeWithoutScreensStillThawsThePlayer)
{
    startPlaying();
    settings->setPlayerStatus(PlayerStatus::playing(now().addingSeconds(300)));
    worker->stop();
    settle();
    // Emptied while the worker is stopped, so the restore finds no screen. The status must thaw
    // all the same, and the countdown must go on through the screen's later arrival, with one
    // rotation after 301 s.
    screens->setSnapshot({});
    worker->start();
    settle();
    ASSERT_TRUE(settings->playerStatus().as<PlayerStatus::Playing>());
    EXPECT_NEAR(remaining(settings->playerStatus()), 300, 2);
    screens->setScreens({screen(1, true)});
    settle();
    EXPECT_EQ(shown(), QStringList{QStringLiteral("a")});
    advance(301);
    EXPECT_EQ(autoSkips(), 1u);
}

TEST_F(QueueWorkerMachine, AWakeWhoseRestoreFailsLeavesThePlayerAsBeforeTheSleep)
{
    const auto vanishing = std::make_shared<VanishingScreens>(QList<ScreenSnapshot>{screen(1, true)});
    struct Row {
        const char* name;
        bool fullDisk;
        bool playing;
    };
    const std::vector<Row> rows{
        {"the store cannot be written, playing", true, true},
        {"the store cannot be written, paused", true, false},
        {"the screens go between the check and the read, playing", false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (worker)
            endWorker(worker, *service, [this] { scheduler->advanceBy(std::chrono::seconds(0)); });
        // startPlaying() relies on adding to an empty Roll, so the slots, wallpapers and packages
        // of the row before must go. The stored collection stays, since the new row adds it again.
        job([&] {
            service->remove<Slot>();
            service->remove<Wallpaper>();
            service->remove<Package>();
        });
        vanishing->comeBack();
        worker = QueueWorker::create(disk, sleep, vanishing, settings, loader, tracker, nullptr, reachability, nullptr,
                                     [this] { return now(); });
        startPlaying();
        const std::size_t skipsBefore = autoSkips();
        settings->setPlayerStatus(row.playing ? PlayerStatus::playing(now().addingSeconds(300)) : PlayerStatus::paused(300));
        worker->stop();
        settle();
        // Set up after the sleep has settled, so the status is frozen normally and the failure
        // hits the wake. In the row where the screens go, the first look still finds one and the
        // second finds none.
        row.fullDisk ? disk->setFull(true) : vanishing->vanishAfterNextLook();
        worker->start();
        settle();
        disk->setFull(false);
        vanishing->comeBack();
        EXPECT_EQ(worker->machineState().value(), Case::working);
        const PlayerStatus thawed = settings->playerStatus();
        EXPECT_EQ(thawed.as<PlayerStatus::Playing>() != nullptr, row.playing);
        EXPECT_EQ(thawed.as<PlayerStatus::Paused>() != nullptr, !row.playing);
        EXPECT_NEAR(remaining(thawed), 300, 2);
        advance(301);
        EXPECT_EQ(autoSkips(), skipsBefore + (row.playing ? 1 : 0)) << "the timer runs only while playing";
        push(worker->toggle(source(QStringLiteral("Roll"))));
        EXPECT_EQ(settings->playerStatus().as<PlayerStatus::Playing>() != nullptr, !row.playing) << "a toggle plays or pauses";
    }
}

// With the pictures cached, as after a first run, each tick's loads end by themselves and the
// jobs that take their results store nothing, so they commit even on a full disk.
TEST_F(QueueWorkerMachine, AFullDiskKeepsThePictureSaysSoOnceAndTriesAgainAtEachTick)
{
    const auto cache = std::make_shared<FakeCachory>();
    for (const QString& id : {QStringLiteral("a"), QStringLiteral("b")})
        cache->put(id, QUrl::fromLocalFile(dirs.root() + QLatin1Char('/') + id + QStringLiteral(".jpg")));
    // One client for the whole process, as in the program; nothing is downloaded.
    static const auto client = std::make_shared<HttpClient>(rx::TestScheduler::create());
    const auto pictureLoader = std::make_shared<PictureLoader>(cache, client);
    worker = QueueWorker::create(disk, sleep, screens, settings, pictureLoader, tracker, cache, reachability, nullptr,
                                 [this] { return now(); });
    startPlaying();
    ConsoleCapture console;
    const auto fullDiskLines = [&] {
        const auto lines = console.lines();
        return std::count_if(lines.begin(), lines.end(), [](const QString& line) { return line.contains(QStringLiteral("disk is full")); });
    };
    // The order matters: the timer fires, the loads it began end, and then the jobs that take
    // their results run. Settling earlier could leave those jobs to a later tick.
    const auto tick = [&](double seconds) {
        advance(seconds);
        ASSERT_TRUE(loadsEnded(*pictureLoader, *cache));
        settle();
    };
    disk->setFull(true);
    // One second past the full interval of 3600 s. The skip is counted though the picture stays,
    // because the attempt itself is tracked, and the status begins a full interval so that a
    // failed try does not repeat at once.
    tick(3601);
    EXPECT_EQ(shown(), QStringList{QStringLiteral("a")});
    EXPECT_EQ(autoSkips(), 1u) << "one try, not one after another";
    EXPECT_EQ(fullDiskLines(), 1);
    ASSERT_TRUE(settings->playerStatus().as<PlayerStatus::Playing>());
    EXPECT_NEAR(remaining(settings->playerStatus()), 3600, 2) << "the next try is a tick away";

    tick(3600);
    tick(3600);
    EXPECT_EQ(autoSkips(), 3u);
    EXPECT_EQ(shown(), QStringList{QStringLiteral("a")});
    EXPECT_EQ(fullDiskLines(), 1) << "said once while it lasts";

    disk->setFull(false);
    // The fourth try succeeds and a gives way to b. This recovery also ends the silence of the
    // message, so the next full disk adds a second line.
    tick(3600);
    EXPECT_EQ(autoSkips(), 4u);
    EXPECT_EQ(shown(), QStringList{QStringLiteral("b")}) << "space freed: the next tick rotates";
    EXPECT_TRUE(storedSlots()[0].original());
    EXPECT_EQ(fullDiskLines(), 1);

    disk->setFull(true);
    tick(3600);
    EXPECT_EQ(shown(), QStringList{QStringLiteral("b")});
    EXPECT_EQ(fullDiskLines(), 2) << "said again after a recovery";
    disk->setFull(false);
}

TEST_F(QueueWorkerMachine, StartRestartsAStoredPlayingStatusAndLeavesStateTwoAlone)
{
    startPlaying();
    worker->stop();
    settle();
    // Set after the stop has settled, to replace the status it froze. The deadline is already 50 s
    // past, yet the start gives a full 3600 s instead of rotating at once.
    settings->setPlayerStatus(PlayerStatus::playing(now().addingSeconds(-50)));
    worker->start();
    settle();
    EXPECT_NEAR(remaining(settings->playerStatus()), 3600, 2);
    worker->stop();
    settle();

    const auto stopped = PlayerStatus::suspended(PlayerStatus::State::wasStopped, 42);
    settings->setPlayerStatus(stopped);
    worker->start();
    settle();
    EXPECT_EQ(settings->playerStatus(), stopped);
    // A status suspended as wasStopped is not thawed by the start and gets no timer: 4000 s exceed
    // a full interval and still bring no skip.
    advance(4000);
    EXPECT_EQ(autoSkips(), 0u);
}

TEST_F(QueueWorkerMachine, AnOverdueRotationRunsAtOnce)
{
    startPlaying();
    // A deadline 100 s past counts as no time left, so the timer armed after the command fires
    // without any advance of the clock by the test.
    settings->setPlayerStatus(PlayerStatus::playing(now().addingSeconds(-100)));
    // A command that leaves the status alone: the machine re-arms the timer when it returns.
    worker->playerMode().onNext(PlayerMode::Case::shuffled);
    settle();
    EXPECT_EQ(autoSkips(), 1u);
}

TEST_F(QueueWorkerMachine, ACommandThatKeepsTheStatusReArmsTheTimeLeft)
{
    startPlaying();
    // 1000 of 3600 s have passed when the mode changes, leaving 2600. After 2590 more nothing has
    // rotated; another 20 pass the deadline by 10. A timer armed with a full interval would be due
    // at 4600 s and miss the last check.
    advance(1000);
    worker->playerMode().onNext(PlayerMode::Case::shuffled);
    settle();
    advance(2590);
    EXPECT_EQ(autoSkips(), 0u);
    advance(20);
    EXPECT_EQ(autoSkips(), 1u);
}

TEST_F(QueueWorkerMachine, ReachabilitySendsALoadRoundOnlyWhenTheNetworkReturns)
{
    startPlaying();
    // The cancel count serves as the sign of a new load round: losing the network must leave it
    // alone, and the network's return must raise it by one.
    const int before = loader->cancelled();
    reachability->setReachable(false);
    settle();
    EXPECT_EQ(loader->cancelled(), before);
    reachability->setReachable(true);
    settle();
    EXPECT_EQ(loader->cancelled(), before + 1);
}

TEST_F(QueueWorkerMachine, EveryScreenChangeRunsTheConsistencyEvenWithTheSameScreens)
{
    start();
    push(worker->appendLiked(QStringLiteral("c"), std::nullopt, {}));
    Latest<RollChanges> changes;
    worker->changes().subscribe([&](const RollChanges& value) { changes(value); });
    settle();
    const auto before = changes.values().size();
    // Sends the same list again: a worker that dropped equal lists would publish no changes, and
    // the count would not rise.
    screens->setScreens(screens->snapshot());
    settle();
    EXPECT_EQ(changes.values().size(), before + 1);
}

} // namespace
} // namespace velora::test
