/*
 * Pins down the behaviour the rest of the program may rely on from the reactive library: event
 * order, a single terminal event, disposal, sharing and the operators. Most tests subscribe a
 * collector that turns events into strings, push values by hand and compare the whole log, so a
 * missing, extra or misplaced event fails. The subjects deliver during the onNext call, so no
 * scheduler or waiting is needed.
 */
#include "rx/Rx.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace velora::rx;
using namespace std::chrono_literals;

namespace {

// Collects what a subscription receives, terminal events as "completed" / "error".
template<class T>
struct Collector {
    // Holds elements and terminal events in one list, so their relative order is checked as well.
    std::vector<std::string> log;

    AnyObserver<T> observer()
    {
        // The handler captures this, so a collector must stay in place and alive for as long as
        // events can reach it.
        return AnyObserver<T>::withEventHandler([this](const Event<T>& event) {
            if (event.isNext())
                log.push_back(std::to_string(event.element()));
            else
                log.push_back(event.isCompleted() ? "completed" : "error");
        });
    }
};

// One exception serves all tests, as the log records only that an error came, not which.
const auto failure = std::make_exception_ptr(std::runtime_error("boom"));

using Log = std::vector<std::string>;

} // namespace

TEST(RxContract, CreateDeliversInOrderAndStopsAtTheFirstTerminalEvent)
{
    bool disposed = false;
    auto source = Observable<int>::create([&](AnyObserver<int> observer) {
        observer.onNext(1);
        observer.onNext(2);
        observer.onCompleted();
        // Everything after the first onCompleted has to be dropped, including a second terminal
        // event.
        observer.onNext(3);
        observer.onError(failure);
        observer.onCompleted();
        // The source has already completed when this Disposable is returned, so it must be
        // disposed on return rather than kept.
        return Disposable::create([&] { disposed = true; });
    });
    Collector<int> collector;
    source.map([](int v) { return v * 10; }).subscribe(collector.observer());
    EXPECT_EQ(collector.log, (Log{"10", "20", "completed"}));
    EXPECT_TRUE(disposed) << "a terminal event disposes the subscription";
}

TEST(RxContract, SubjectsKeepOneTerminalEventAndReplayItToLateSubscribers)
{
    PublishSubject<int> publish;
    BehaviorSubject<int> behavior(0);
    ReplaySubject<int> replay(2);
    // A generic lambda, because the three subjects are different types. The last two calls come
    // after the error and must have no effect.
    auto feed = [](auto& subject) {
        subject.onNext(1);
        subject.onNext(2);
        subject.onNext(3);
        subject.onError(failure);
        subject.onNext(4);
        subject.onCompleted();
    };
    Collector<int> early, late;
    publish.asObservable().subscribe(early.observer());
    feed(publish);
    publish.asObservable().subscribe(late.observer());
    EXPECT_EQ(early.log, (Log{"1", "2", "3", "error"}));
    EXPECT_EQ(late.log, (Log{"error"}));

    Collector<int> behaviorEarly, behaviorLate;
    behavior.asObservable().subscribe(behaviorEarly.observer());
    feed(behavior);
    behavior.asObservable().subscribe(behaviorLate.observer());
    // The behaviour subject hands its initial 0 to the early subscriber. Once it has failed, a
    // late subscriber gets only the error and no last value.
    EXPECT_EQ(behaviorEarly.log, (Log{"0", "1", "2", "3", "error"}));
    EXPECT_EQ(behaviorLate.log, (Log{"error"}));
    EXPECT_THROW(behavior.value(), std::runtime_error);

    Collector<int> replayLate;
    // Fed before anyone subscribes: with room for two elements, 1 is pushed out and 2 and 3 are
    // replayed, followed by the error.
    feed(replay);
    replay.asObservable().subscribe(replayLate.observer());
    EXPECT_EQ(replayLate.log, (Log{"2", "3", "error"}));
}

TEST(RxContract, DisposingMidStreamStopsDeliveryAndDisposesUpstream)
{
    PublishSubject<int> subject;
    Collector<int> collector;
    // Declared apart from its assignment so that the handler can refer to it. The subject emits
    // nothing on subscription, so it is set before the handler first runs.
    Disposable subscription;
    // Both operators pass values through unchanged; they are there so that disposal has to travel
    // up through a chain.
    subscription = subject.asObservable().map([](int v) { return v; }).filter([](int) { return true; }).subscribe([&](int v) {
        collector.log.push_back(std::to_string(v));
        if (v == 2)
            subscription.dispose();
    });
    EXPECT_TRUE(subject.hasObservers());
    subject.onNext(1);
    subject.onNext(2);
    subject.onNext(3);
    EXPECT_EQ(collector.log, (Log{"1", "2"}));
    EXPECT_TRUE(subscription.isDisposed());
    EXPECT_FALSE(subject.hasObservers()) << "the subject still holds the disposed observer";
}

TEST(RxContract, TakeStopsASynchronousSourceEarly)
{
    // Counts elements before take() sees them. The collector's log alone could not show whether
    // the source kept producing after the second one.
    int produced = 0;
    Collector<int> collector;
    Observable<int>::from({1, 2, 3, 4, 5})
        .doOn({.onNext = [&](const int&) { ++produced; }})
        .take(2)
        .subscribe(collector.observer());
    EXPECT_EQ(collector.log, (Log{"1", "2", "completed"}));
    EXPECT_EQ(produced, 2) << "the source went on after take() had completed";
}

TEST(RxContract, DisposeBagDisposesNewestFirstWhenDestroyedOrReplaced)
{
    std::vector<int> order;
    {
        DisposeBag bag;
        for (int i = 1; i <= 3; ++i)
            Disposable::create([&order, i] { order.push_back(i); }).disposed(bag);
        // Assignment has to dispose the old contents right away, newest first, and leave a bag
        // that still works: the 4 added next is disposed at the end of the scope.
        bag = DisposeBag();
        EXPECT_EQ(order, (std::vector<int>{3, 2, 1})) << "replacing the bag must dispose its contents";
        Disposable::create([&order] { order.push_back(4); }).disposed(bag);
    }
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1, 4}));
}

TEST(RxContract, ReentrantSubscribeAndDisposeInsideDeliveryNeitherDeadlockNorReorder)
{
    BehaviorSubject<int> subject(0);
    Collector<int> outer, inner;
    DisposeBag bag;
    Disposable self;
    self = subject.asObservable().subscribe([&](int v) {
        outer.log.push_back(std::to_string(v));
        // The guard also keeps `self` from being used during the initial 0, which arrives inside
        // subscribe() before `self` is assigned.
        if (v == 1) {
            subject.asObservable().subscribe(inner.observer()).disposed(bag);
            // Emitting 2 while 1 is still being delivered must not call the outer handler again:
            // it disposes itself on the next line, so its log ends at 1. The inner subscriber gets
            // the current 1 first, then 2 and later 3.
            subject.onNext(2);
            self.dispose();
        }
    });
    subject.onNext(1);
    subject.onNext(3);
    EXPECT_EQ(outer.log, (Log{"0", "1"}));
    EXPECT_EQ(inner.log, (Log{"1", "2", "3"}));
}

TEST(RxContract, SubjectOutlivesADeliveryThatDropsItsLastHandle)
{
    // Held by a unique_ptr so that reset() destroys the only handle while onNext is still running.
    // The delivery has to keep the state it needs alive by itself.
    auto subject = std::make_unique<BehaviorSubject<int>>(0);
    Collector<int> before, after;
    subject->asObservable().subscribe(before.observer());
    subject->asObservable().subscribe([&](int v) {
        if (v == 1)
            subject.reset();
    });
    // Subscription order matters: this observer comes after the one that drops the subject, so it
    // shows whether the delivery loop carries on.
    subject->asObservable().subscribe(after.observer());
    subject->onNext(1);
    EXPECT_EQ(subject, nullptr);
    EXPECT_EQ(before.log, (Log{"0", "1"}));
    EXPECT_EQ(after.log, (Log{"0", "1"})) << "observers after the one that dropped the subject still get the element";
}

TEST(RxContract, ShareWhileConnectedReplaysOnlyWithinOneConnection)
{
    // The counters sit before share(), so they count connections to the source and not
    // subscribers.
    PublishSubject<int> source;
    int connections = 0;
    int disconnections = 0;
    auto shared = source.asObservable()
                      .doOn({.onSubscribe = [&] { ++connections; }, .onDispose = [&] { ++disconnections; }})
                      .share(1, SubjectLifetimeScope::WhileConnected);
    Collector<int> first, late, afterReconnect;
    auto a = shared.subscribe(first.observer());
    source.onNext(1);
    auto b = shared.subscribe(late.observer());
    source.onNext(2);
    EXPECT_EQ(connections, 1);
    EXPECT_EQ(first.log, (Log{"1", "2"}));
    EXPECT_EQ(late.log, (Log{"1", "2"})) << "a late subscriber gets the latest element first";

    // The source is released when the second of the two leaves, so there is one disconnection, not
    // two. The stored 2 goes with it, which is why the next subscriber starts with 3.
    a.dispose();
    b.dispose();
    EXPECT_EQ(disconnections, 1) << "the source stays connected after everyone left";
    auto c = shared.subscribe(afterReconnect.observer());
    source.onNext(3);
    EXPECT_EQ(connections, 2);
    EXPECT_EQ(afterReconnect.log, (Log{"3"})) << "a new connection must not replay the old one";
    c.dispose();
}

TEST(RxContract, ShareForeverKeepsTheReplayAcrossReconnections)
{
    PublishSubject<int> source;
    int connections = 0;
    auto shared = source.asObservable().doOn({.onSubscribe = [&] { ++connections; }}).share(1, SubjectLifetimeScope::Forever);
    Collector<int> first, afterReconnect;
    auto a = shared.subscribe(first.observer());
    source.onNext(1);
    source.onNext(2);
    // The only subscriber leaves and the source is released, yet the buffer stays: the next
    // subscriber first gets the stored 2, then 3 over a second connection.
    a.dispose();
    EXPECT_FALSE(source.hasObservers());
    auto b = shared.subscribe(afterReconnect.observer());
    source.onNext(3);
    EXPECT_EQ(connections, 2);
    EXPECT_EQ(afterReconnect.log, (Log{"2", "3"}));
    b.dispose();
}

TEST(RxContract, ShareWhileConnectedReconnectsAfterTheSourceCompleted)
{
    int subscriptions = 0;
    // The factory runs once per connection. just() completes during subscribe(), so the first
    // connection is over before the second subscriber comes, and it gets a fresh 2 instead of a
    // replayed 1.
    auto shared = Observable<int>::deferred([&] {
                      ++subscriptions;
                      return Observable<int>::just(subscriptions);
                  }).share(1);
    Collector<int> first, second;
    shared.subscribe(first.observer());
    shared.subscribe(second.observer());
    EXPECT_EQ(first.log, (Log{"1", "completed"}));
    EXPECT_EQ(second.log, (Log{"2", "completed"}));
}

TEST(RxContract, FlatMapLatestDisposesThePreviousInnerStream)
{
    PublishSubject<int> outer;
    std::vector<PublishSubject<int>> inners(2);
    Collector<int> collector;
    outer.asObservable().flatMapLatest([&](int i) { return inners[i].asObservable(); }).subscribe(collector.observer());

    outer.onNext(0);
    inners[0].onNext(10);
    // Switching to the second inner stream must drop the first one at once, so the 11 sent to it
    // below is lost.
    outer.onNext(1);
    EXPECT_FALSE(inners[0].hasObservers()) << "the previous inner stream is still subscribed";
    inners[0].onNext(11);
    inners[1].onNext(20);
    // The outer stream ends here, but the result completes only when the active inner stream does,
    // so 21 still gets through.
    outer.onCompleted();
    inners[1].onNext(21);
    EXPECT_EQ(collector.log, (Log{"10", "20", "21"})) << "completion waits for the active inner stream";
    inners[1].onCompleted();
    EXPECT_EQ(collector.log, (Log{"10", "20", "21", "completed"}));
}

TEST(RxContract, MergingOperatorsCompleteOnceAndFailFast)
{
    PublishSubject<int> a, b;
    Collector<int> merged;
    merge(a.asObservable(), b.asObservable()).subscribe(merged.observer());
    a.onNext(1);
    b.onNext(2);
    // One finished source doesn't end the merge: 3 still arrives, and a single completion follows
    // when both are done.
    a.onCompleted();
    b.onNext(3);
    b.onCompleted();
    EXPECT_EQ(merged.log, (Log{"1", "2", "3", "completed"}));

    PublishSubject<int> c, d;
    Collector<int> concatenated;
    c.asObservable().concat(d.asObservable()).subscribe(concatenated.observer());
    // Sent before c has completed, when d has no subscriber yet, so the 0 is lost.
    d.onNext(0);
    c.onNext(1);
    c.onCompleted();
    d.onNext(2);
    d.onError(failure);
    EXPECT_EQ(concatenated.log, (Log{"1", "2", "error"})) << "concat subscribes the next source only after the previous";
}

TEST(RxContract, CombiningOperatorsWaitForEverySource)
{
    PublishSubject<int> a, b;
    Collector<int> latest, zipped, withLatest;
    combineLatest(a.asObservable(), b.asObservable(), [](int x, int y) { return x * 10 + y; }).subscribe(latest.observer());
    zip(a.asObservable(), b.asObservable()).map([](const auto& t) { return std::get<0>(t) * 10 + std::get<1>(t); }).subscribe(zipped.observer());
    a.asObservable().withLatestFrom(b.asObservable(), [](int x, int y) { return x * 10 + y; }).subscribe(withLatest.observer());
    // combineLatest starts once both have a value: 2 and 5 give 25, then 35 and 36. zip pairs by
    // position: 1 with 5 and 2 with 6, while 3 waits for a partner. withLatestFrom emits only when
    // a does, so 1 and 2 are dropped because b has no value yet, and 3 gives 35.
    a.onNext(1);
    a.onNext(2);
    b.onNext(5);
    a.onNext(3);
    b.onNext(6);
    // Only withLatestFrom ends together with a; the other two logs show no completion while b is
    // still open.
    a.onCompleted();
    EXPECT_EQ(latest.log, (Log{"25", "35", "36"}));
    EXPECT_EQ(zipped.log, (Log{"15", "26"}));
    EXPECT_EQ(withLatest.log, (Log{"35", "completed"}));
}

TEST(RxContract, ErrorsAreCaughtRetriedOrMaterialized)
{
    int attempts = 0;
    // Each subscription runs the factory again, so the emitted number tells which attempt it came
    // from.
    auto failing = Observable<int>::deferred([&] {
        ++attempts;
        return Observable<int>::just(attempts).concat(Observable<int>::error(failure));
    });
    Collector<int> retried, caught;
    // The argument counts attempts in total, not repeats after the first: three subscriptions,
    // then the error is passed on.
    failing.retry(3).subscribe(retried.observer());
    EXPECT_EQ(retried.log, (Log{"1", "2", "3", "error"}));
    EXPECT_EQ(attempts, 3);

    // The counter runs on from the retries, so this fourth attempt emits 4. The error is then
    // replaced by -1 and a normal completion.
    failing.catchErrorJustReturn(-1).subscribe(caught.observer());
    EXPECT_EQ(caught.log, (Log{"4", "-1", "completed"}));

    std::vector<EventKind> kinds;
    // Both handlers add to the same list, so a stream that delivered the error as an element and
    // then also failed would leave two entries.
    Observable<int>::error(failure).materialize().subscribe([&](const Event<int>& e) { kinds.push_back(e.kind()); }, [&](std::exception_ptr) {
        kinds.push_back(EventKind::Error);
    });
    EXPECT_EQ(kinds, (std::vector<EventKind>{EventKind::Error})) << "the error arrives as an element, not as a failure";

    Collector<int> mapped;
    // An exception thrown inside the function has to become an error event, not escape from
    // subscribe(); the 1 mapped before it is kept.
    Observable<int>::from({1, 2}).map([](int v) {
        if (v == 2)
            throw std::runtime_error("bad element");
        return v;
    }).subscribe(mapped.observer());
    EXPECT_EQ(mapped.log, (Log{"1", "error"}));
}
