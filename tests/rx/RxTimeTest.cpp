/*
 * Checks the time-based operators and TestScheduler itself on virtual time, so delays of seconds
 * cost no real waiting. The operator tests describe a source as a list of input times, play it
 * through run() and compare the recorded events, timestamps included, with an expected list. The
 * later tests drive the scheduler directly to pin down its ordering, its clock, its handling of
 * disposed actions and the way a scope installs it globally.
 */
#include "dispatch/Clock.h"
#include "rx/Rx.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace velora;
using namespace velora::rx;
using namespace std::chrono_literals;

namespace {

using Ms = std::chrono::milliseconds;
using Events = std::vector<Recorded<Event<int>>>;

// Each element's value is its input time in ms, so the tables show what was kept and when.
Events inputsAt(std::initializer_list<int> times, int completedAt)
{
    Events events;
    for (int t : times)
        events.push_back(next(Ms(t), t));
    events.push_back(completed<int>(Ms(completedAt)));
    return events;
}

// Plays the inputs through the operator that apply builds and returns what came out. The scheduler
// is handed to apply as well, so that source and operator share one clock.
Events run(const Events& inputs, const std::function<Observable<int>(Observable<int>, SchedulerPtr)>& apply)
{
    auto scheduler = TestScheduler::create();
    auto observer = scheduler->createObserver<int>();
    DisposeBag bag;
    // The source is hot, so the subscription must be in place before start(), or the element at 0
    // ms would be missed.
    apply(scheduler->createHotObservable(inputs), scheduler).subscribe(observer).disposed(bag);
    scheduler->start();
    return observer->events();
}

struct TimedCase {
    const char* name;
    // An initializer_list does not own its numbers, so a case must not be copied out and kept
    // beyond its table.
    std::initializer_list<int> inputs;
    int completedAt;
    Events expected;
};

} // namespace

TEST(RxTime, ThrottleWithoutLatestKeepsTheFirstOfEachWindow)
{
    // In "burst", 0 passes and closes the window until 300, dropping 100 and 200; 400 passes and
    // closes it until 700, where 700 falls on the edge and passes. In the second case 599 is
    // dropped, as the window opened at 300 runs until 600.
    const TimedCase cases[] = {
        {"burst", {0, 100, 200, 400, 700}, 1100, {next(0ms, 0), next(400ms, 400), next(700ms, 700), completed<int>(1100ms)}},
        {"exact window edge passes", {0, 300, 599}, 700, {next(0ms, 0), next(300ms, 300), completed<int>(700ms)}},
        {"nothing late on completion", {0, 50}, 60, {next(0ms, 0), completed<int>(60ms)}},
    };
    for (const auto& c : cases) {
        const auto events = run(inputsAt(c.inputs, c.completedAt), [](Observable<int> source, SchedulerPtr scheduler) {
            return source.throttle(300ms, scheduler, false);
        });
        EXPECT_EQ(events, c.expected) << c.name;
    }
}

TEST(RxTime, ThrottleWithLatestDeliversTheLastDroppedElementWhenTheWindowEnds)
{
    // In "burst", 200 replaces 100 as the held element and comes out at 300. That delivery opens a
    // new window, so 400 waits until 600 and 700 until 900. In the quiet case nothing is held at
    // 300, so 500 passes at once.
    const TimedCase cases[] = {
        {"burst", {0, 100, 200, 400, 700}, 1100,
         {next(0ms, 0), next(300ms, 200), next(600ms, 400), next(900ms, 700), completed<int>(1100ms)}},
        {"quiet stream passes untouched", {0, 500}, 900, {next(0ms, 0), next(500ms, 500), completed<int>(900ms)}},
        {"completion waits for the held element", {0, 100}, 150, {next(0ms, 0), next(300ms, 100), completed<int>(300ms)}},
    };
    for (const auto& c : cases) {
        const auto events = run(inputsAt(c.inputs, c.completedAt), [](Observable<int> source, SchedulerPtr scheduler) {
            return source.throttle(300ms, scheduler, true);
        });
        EXPECT_EQ(events, c.expected) << c.name;
    }
}

TEST(RxTime, DebounceDeliversAfterAQuietPeriod)
{
    // An element is delivered 200 ms after it arrives unless another comes first: 100 comes out at
    // 300, while 400 and 500 are superseded and 550 comes out at 750. The steady gaps of 150 ms
    // are too short, so only completion releases 450.
    const TimedCase cases[] = {
        {"pauses", {0, 100, 400, 500, 550}, 1000, {next(300ms, 100), next(750ms, 550), completed<int>(1000ms)}},
        {"completion flushes the pending element", {0, 100}, 150, {next(150ms, 100), completed<int>(150ms)}},
        {"steady stream never settles", {0, 150, 300, 450}, 460, {next(460ms, 450), completed<int>(460ms)}},
    };
    for (const auto& c : cases) {
        const auto events = run(inputsAt(c.inputs, c.completedAt), [](Observable<int> source, SchedulerPtr scheduler) {
            return source.debounce(200ms, scheduler);
        });
        EXPECT_EQ(events, c.expected) << c.name;
    }
}

TEST(RxTime, DelayShiftsElementsAndCompletionButNotErrors)
{
    const auto shifted = run(inputsAt({0, 50}, 60), [](Observable<int> source, SchedulerPtr scheduler) { return source.delay(100ms, scheduler); });
    EXPECT_EQ(shifted, (Events{next(100ms, 0), next(150ms, 50), completed<int>(160ms)}));

    const auto failure = std::make_exception_ptr(std::runtime_error("boom"));
    // Element 0 would be due at 100 ms, but the error at 50 ms passes without delay and discards
    // it.
    const auto failed = run({next(0ms, 0), error<int>(50ms, failure)}, [](Observable<int> source, SchedulerPtr scheduler) {
        return source.delay(100ms, scheduler);
    });
    EXPECT_EQ(failed, (Events{error<int>(50ms, failure)}));
}

TEST(RxTime, IntervalTicksOnVirtualTime)
{
    auto scheduler = TestScheduler::create();
    auto observer = scheduler->createObserver<int>();
    // The first tick comes after one full period and has the value 0. An interval does not end by
    // itself; take(3) completes it together with the third tick.
    Observable<int>::interval(1s, scheduler).take(3).subscribe(observer);
    // Going well past 3 s shows that nothing ticks after completion.
    scheduler->advanceTo(10s);
    EXPECT_EQ(observer->events(), (Events{next(1s, 0), next(2s, 1), next(3s, 2), completed<int>(3s)}));
}

TEST(RxTime, TestSchedulerRunsEqualDueTimesInSchedulingOrder)
{
    auto scheduler = TestScheduler::create();
    std::vector<std::string> order;
    scheduler->scheduleAt(200ms, [&] { order.push_back("a"); });
    scheduler->scheduleAt(100ms, [&] {
        order.push_back("first");
        // Due at 200 ms too, but scheduled after "a".
        scheduler->scheduleAfter(100ms, [&] { order.push_back("c"); });
        scheduler->schedule([&] { order.push_back("now"); });
    });
    scheduler->scheduleAt(200ms, [&] {
        order.push_back("b");
        EXPECT_EQ(scheduler->clock(), 200ms);
    });
    // Stops between the due times: the undelayed "now" has run at 100 ms, the three actions due at
    // 200 ms have not.
    scheduler->advanceTo(150ms);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "now"}));
    EXPECT_EQ(scheduler->clock(), 150ms);
    // 150 + 50 reaches 200 ms exactly, and actions due at the target time are included. "c" comes
    // last because it was scheduled during the run, after "a" and "b".
    scheduler->advanceBy(50ms);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "now", "a", "b", "c"}));
    // Virtual time cannot go back: the clock stands at 200 ms.
    EXPECT_THROW(scheduler->advanceTo(100ms), std::invalid_argument);
}

// Counted as the main queue wakes: a replaced timer is stopped, so it is neither pending nor
// run, and start() does not move the clock to its time.
TEST(RxTime, TestSchedulerCountsADisposedActionNeitherPendingNorRun)
{
    auto scheduler = TestScheduler::create();
    const Disposable replaced = scheduler->scheduleAt(1s, [] { ADD_FAILURE() << "a disposed action ran"; });
    const Disposable late = scheduler->scheduleAt(5s, [] {});
    scheduler->scheduleAt(2s, [] {});
    replaced.dispose();
    // Three were scheduled and one disposed. The count drops at once, before the clock moves.
    EXPECT_EQ(scheduler->pendingCount(), 2u);
    late.dispose();
    EXPECT_EQ(scheduler->pendingCount(), 1u);
    // Runs what is left, the action at 2 s, and leaves the clock there, not at the 5 s of the
    // disposed one.
    scheduler->start();
    EXPECT_EQ(scheduler->runCount(), 1u);
    EXPECT_EQ(scheduler->pendingCount(), 0u);
    EXPECT_EQ(scheduler->clock(), 2s);
}

TEST(RxTime, TestSchedulerScopeSwapsEverySchedulerAndTheDispatchClock)
{
    auto scheduler = TestScheduler::create();
    {
        // The replacement lasts until the end of this block, so real time and the real schedulers
        // are back for the checks below it.
        TestSchedulerScope scope(scheduler);
        EXPECT_EQ(Schedulers::main(), scheduler);
        EXPECT_EQ(Schedulers::mainAsync(), scheduler);
        EXPECT_EQ(Schedulers::serial("velora.test.serial"), scheduler);
        scheduler->advanceTo(5s);
        EXPECT_EQ(dispatch::Clock::now(), TestScheduler::zero() + 5s);
    }
    EXPECT_NE(Schedulers::main(), scheduler);
    // Brackets the dispatch clock between two steady_clock readings, so a clock still on virtual
    // time would be very unlikely to fit.
    const auto before = std::chrono::steady_clock::now();
    const auto clock = dispatch::Clock::now();
    EXPECT_LE(before, clock) << "real time must come back";
    EXPECT_LE(clock, std::chrono::steady_clock::now());
}
