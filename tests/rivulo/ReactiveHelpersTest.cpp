/*
 * Exercises small stream helpers against a virtual clock, so times are compared exactly and no
 * test has to wait. The shared fixture owns one scheduler and one bag; record() subscribes an
 * observer made by that scheduler, and what it collects is compared with a written-out list.
 * Synchronous sources deliver while subscribing, at the clock's current time, whereas the timed
 * cold observables deliver nothing until scheduler->start() runs. Several tests subscribe a second
 * time later on, to show what is replayed and what state is kept per subscriber.
 */
#include "Rivulo/ContainerSubject.h"
#include "Rivulo/Delay.h"
#include "Rivulo/ObserverMultiplexer.h"
#include "Rivulo/OptionalOperators.h"
#include "Rivulo/Replace.h"
#include "Rivulo/Toggle.h"
#include "rx/PublishSubject.h"
#include "rx/Schedulers.h"
#include "rx/TestScheduler.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

using namespace velora;
using namespace std::chrono_literals;
using rx::completed;
using rx::next;

namespace {

template<class T>
using Events = std::vector<rx::Recorded<rx::Event<T>>>;

// Subscribes a recording observer on a fresh virtual clock and runs it to the end.
class VirtualTime : public ::testing::Test {
protected:
    // The clock does not move here. The subscription lives in the fixture's bag, so it stays open
    // until the test ends, and the returned observer can be read at any later point.
    template<class T>
    std::shared_ptr<rx::TestableObserver<T>> record(const rx::Observable<T>& stream)
    {
        auto observer = scheduler->createObserver<T>();
        bag.insert(stream.subscribe(observer));
        return observer;
    }

    rx::TestSchedulerPtr scheduler = rx::TestScheduler::create();
    rx::DisposeBag bag;
};

std::exception_ptr failure(const char* what = "broken")
{
    return std::make_exception_ptr(std::runtime_error(what));
}

std::vector<int> values(const Events<int>& events)
{
    std::vector<int> result;
    for (const auto& recorded : events)
        if (recorded.value.isNext())
            result.push_back(recorded.value.element());
    return result;
}

} // namespace

using ContainerSubjectTest = VirtualTime;

TEST_F(ContainerSubjectTest, GivesNothingBeforeTheFirstValue)
{
    ContainerSubject<int> subject;
    const auto early = record(subject.asObservable());
    EXPECT_TRUE(early->events().empty());

    subject.onNext(1);
    // The late subscriber gets the current value 1 at once and then 2 live, which is why both
    // lists are the same.
    const auto late = record(subject.asObservable());
    subject.onNext(2);
    EXPECT_EQ(values(early->events()), (std::vector<int>{1, 2}));
    EXPECT_EQ(values(late->events()), (std::vector<int>{1, 2}));
}

TEST_F(ContainerSubjectTest, ReplaysTheInitialValueToEachSubscriber)
{
    ContainerSubject<std::string> subject("first");
    const auto a = scheduler->createObserver<std::string>();
    const auto b = scheduler->createObserver<std::string>();
    bag.insert(subject.subscribe(a));
    bag.insert(subject.subscribe(b));
    EXPECT_EQ(a->events(), (Events<std::string>{next(0ns, std::string("first"))}));
    EXPECT_EQ(b->events(), a->events());
}

TEST_F(ContainerSubjectTest, IgnoresErrorsAndCompletionAndGoesOn)
{
    ContainerSubject<int> subject;
    const auto observer = record(subject.asObservable());
    const rx::AnyObserver<int> input = subject;
    input.onNext(1);
    // Errors and completions are tried through both entrances, the converted observer and on();
    // had either one ended the stream, 2 would not arrive.
    input.onError(failure());
    subject.on(rx::Event<int>::completed());
    input.onNext(2);
    EXPECT_EQ(observer->events(), (Events<int>{next(0ns, 1), next(0ns, 2)}));
}

TEST_F(ContainerSubjectTest, DisposeCompletesSubscribersAndEndsTheSubject)
{
    ContainerSubject<int> subject(7);
    const auto observer = record(subject.asObservable());
    const ContainerSubject<int> copy = subject;
    // Copies share one subject: disposing through the copy completes the observer of the original,
    // and the 8 sent afterwards is dropped.
    copy.asDisposable().dispose();
    subject.onNext(8);
    EXPECT_EQ(observer->events(), (Events<int>{next(0ns, 7), completed<int>(0ns)}));
}

using OperatorsTest = VirtualTime;

TEST_F(OperatorsTest, ToggleFlipsPerElementAndRestartsPerSubscription)
{
    rx::PublishSubject<rx::Unit> taps;
    const auto toggled = toggle(taps.asObservable(), false);
    const auto first = record(toggled);
    taps.onNext({});
    taps.onNext({});
    // This subscriber has its own state that starts at false, so its first tap gives true whatever
    // the first subscriber has reached. The starting value itself is not emitted.
    const auto second = record(toggled);
    taps.onNext({});
    EXPECT_EQ(first->events(), (Events<bool>{next(0ns, true), next(0ns, false), next(0ns, true)}));
    EXPECT_EQ(second->events(), (Events<bool>{next(0ns, true)}));
}

TEST_F(OperatorsTest, ReplaceEvaluatesOncePerElementAndNeverAtConstruction)
{
    int evaluations = 0;
    const auto source = scheduler->createColdObservable<std::string>(
        {next(10ms, std::string("a")), next(20ms, std::string("b")), completed<std::string>(30ms)});
    const auto replaced = replace(source, [&] { return ++evaluations; });
    EXPECT_EQ(evaluations, 0);

    const auto observer = record(replaced);
    scheduler->start();
    EXPECT_EQ(observer->events(), (Events<int>{next(10ms, 1), next(20ms, 2), completed<int>(30ms)}));

    // The clock still stands at 30 ms after start(), so this synchronous stream is stamped 30 ms
    // rather than 0.
    const auto units = record(event(rx::Observable<int>::just(5)));
    EXPECT_EQ(units->events(), (Events<rx::Unit>{next(30ms, rx::Unit{}), completed<rx::Unit>(30ms)}));
}

TEST_F(OperatorsTest, ReplacePassesErrorsThrough)
{
    const auto error = failure();
    const auto observer = record(replace(rx::Observable<int>::error(error), [] { return 1; }));
    EXPECT_EQ(observer->events(), (Events<int>{rx::error<int>(0ns, error)}));
}

TEST_F(OperatorsTest, DelayShiftsEachElementOnItsOwnTimer)
{
    struct Case {
        const char* name;
        Events<int> input;
        Events<int> expected;
    };
    const auto error = failure();
    // The delay is 0.5 s: an element at 300 ms comes out at 800 ms, and a completion at 400 ms
    // comes out at 900 ms. An error is not held back, so at 100 ms it overtakes the element due at
    // 500 ms, which is lost.
    const std::vector<Case> cases{
        {"side by side", {next(0ms, 1), next(100ms, 2)}, {next(500ms, 1), next(600ms, 2)}},
        {"completion after the last", {next(0ms, 1), next(300ms, 2), completed<int>(400ms)},
         {next(500ms, 1), next(800ms, 2), completed<int>(900ms)}},
        {"error at once", {next(0ms, 1), rx::error<int>(100ms, error)}, {rx::error<int>(100ms, error)}},
    };
    for (const auto& c : cases) {
        // This shadows the fixture's scheduler, giving each case a clock that starts at zero.
        auto scheduler = rx::TestScheduler::create();
        auto observer = scheduler->createObserver<int>();
        const auto disposable = delay(scheduler->createColdObservable<int>(c.input), 0.5, scheduler).subscribe(observer);
        scheduler->start();
        EXPECT_EQ(observer->events(), c.expected) << c.name;
    }
}

TEST_F(OperatorsTest, DelayRunsOnTheProvidersMainSchedulerByDefault)
{
    // While the scope lives, the provider hands out this scheduler as its main one, so delay()
    // without a scheduler argument runs on virtual time; otherwise start() would not fire its
    // timer.
    const rx::TestSchedulerScope scope(scheduler);
    const auto observer = record(delay(scheduler->createColdObservable<int>({next(0ms, 1)}), 0.3));
    scheduler->start();
    EXPECT_EQ(observer->events(), (Events<int>{next(300ms, 1)}));
    // 0.7 has no exact binary form, yet the conversion has to land on exactly 700 ms.
    EXPECT_EQ(durationOfSeconds(0.7), 700ms);
}

TEST_F(OperatorsTest, GetOrElseEvaluatesTheDefaultForEachAbsentElement)
{
    int evaluations = 0;
    const auto source = rx::Observable<std::optional<int>>::from({std::nullopt, 3, std::nullopt});
    const auto observer = record(getOrElse(source, [&] {
        ++evaluations;
        return 0;
    }));
    EXPECT_EQ(values(observer->events()), (std::vector<int>{0, 3, 0}));
    EXPECT_EQ(evaluations, 2);
}

TEST_F(OperatorsTest, MapNonNilKeepsAbsenceAndEndsOnAThrowingTransform)
{
    const auto source = rx::Observable<std::optional<int>>::from({2, std::nullopt, -1, 4});
    const auto mapped = record(mapNonNil(source, [](int n) {
        if (n < 0)
            throw std::invalid_argument("negative");
        return std::to_string(n);
    }));
    const auto events = mapped->events();
    // An assertion, because the lines below index three entries. The throw at -1 ends the stream,
    // so 4 is never mapped.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].value.element(), std::optional<std::string>("2"));
    EXPECT_EQ(events[1].value.element(), std::nullopt);
    EXPECT_TRUE(events[2].value.isError());

    // Here -1 gives an absent value rather than a throw, so the stream goes on to 40 and
    // completes.
    const auto flattened = record(flatMapNonNil(source, [](int n) -> std::optional<int> {
        if (n < 0)
            return std::nullopt;
        return n * 10;
    }));
    EXPECT_EQ(flattened->events(),
              (Events<std::optional<int>>{next(0ns, std::optional(20)), next(0ns, std::optional<int>()),
                                          next(0ns, std::optional<int>()), next(0ns, std::optional(40)),
                                          completed<std::optional<int>>(0ns)}));
}

using ObserverMultiplexerTest = VirtualTime;

TEST_F(ObserverMultiplexerTest, ForwardsEveryEventToTheLatestObservers)
{
    struct Target {
        std::shared_ptr<rx::TestableObserver<int>> observer;
    };
    rx::PublishSubject<std::vector<Target>> targets;
    const ObserverMultiplexer<int> multiplexer(targets.asObservable(),
                                               [](const Target& target) { return rx::AnyObserver<int>(target.observer); });
    // No list of targets has arrived yet, so this value goes to nobody and is not kept for later
    // ones.
    multiplexer.onNext(0);

    const Target a{scheduler->createObserver<int>()};
    const Target b{scheduler->createObserver<int>()};
    targets.onNext({a, b});
    multiplexer.onNext(1);
    // A new list replaces the old one: a stops at 1, while b gets 2 and the error.
    targets.onNext({b});
    const rx::AnyObserver<int> input = multiplexer;
    input.onNext(2);
    const auto error = failure();
    input.onError(error);

    EXPECT_EQ(a.observer->events(), (Events<int>{next(0ns, 1)}));
    EXPECT_EQ(b.observer->events(), (Events<int>{next(0ns, 1), next(0ns, 2), rx::error<int>(0ns, error)}));
}

TEST_F(ObserverMultiplexerTest, EndsItsSubscriptionWithTheLastCopy)
{
    rx::PublishSubject<std::vector<int>> lists;
    {
        // The inner block destroys the original and its copy, and after that the source must be
        // without observers.
        const ObserverMultiplexer<int> multiplexer(lists.asObservable(), [](int) { return rx::AnyObserver<int>([](const int&) {}); });
        const auto copy = multiplexer;
        EXPECT_TRUE(lists.hasObservers());
    }
    EXPECT_FALSE(lists.hasObservers());
}
