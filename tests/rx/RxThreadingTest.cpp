/*
 * Stresses subjects and merge with real threads. In the first two tests four producers push
 * numbered elements, and one ContractChecker records breaches of the observer contract as they
 * happen. The third lets 200 subscribers join a BehaviorSubject while a single producer is
 * emitting. Results are read after the producers are joined, which makes their writes visible to
 * the test thread.
 */
#include "rx/Rx.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace velora;
using namespace velora::rx;

namespace {

// Tied to the four -1 initialisers of lastSequence_. With more threads the extra slots would start
// at 0, and a producer's first element, sequence 0, would count as out of order.
constexpr int kThreads = 4;
constexpr int kPerThread = 20000;

// An element tagged with its producer and that producer's sequence number.
struct Tagged {
    int thread;
    int sequence;
};

// Checks the observer contract under concurrency: calls never overlap, each producer's order
// is kept, nothing is lost, and exactly one terminal event comes last.
class ContractChecker {
public:
    // The handler captures this, so the checker must outlive the subscription; the tests declare
    // it first for that reason.
    AnyObserver<Tagged> observer()
    {
        return AnyObserver<Tagged>::withEventHandler([this](const Event<Tagged>& event) {
            // exchange() returns the previous value, so true means another call has entered and
            // not yet left.
            if (inside_.exchange(true))
                overlaps_.fetch_add(1);
            if (terminals_ > 0)
                afterTerminal_.fetch_add(1);
            if (event.isNext()) {
                // Sequences start at 0 and last at -1. If 6 follows 4, then 6 != 5 counts one
                // breach; storing 6 keeps the same gap from being counted again.
                auto& last = lastSequence_[event.element().thread];
                if (event.element().sequence != last + 1)
                    outOfOrder_.fetch_add(1);
                last = event.element().sequence;
                ++received_;
            } else {
                ++terminals_;
            }
            inside_.store(false);
        });
    }

    void expectClean(int expectedElements) const
    {
        EXPECT_EQ(overlaps_.load(), 0) << "observer calls overlapped";
        EXPECT_EQ(outOfOrder_.load(), 0) << "a producer's elements were reordered or lost";
        EXPECT_EQ(afterTerminal_.load(), 0) << "events after the terminal event";
        EXPECT_EQ(received_, expectedElements);
        EXPECT_EQ(terminals_, 1);
    }

private:
    std::atomic<bool> inside_{false};
    std::atomic<int> overlaps_{0};
    std::atomic<int> outOfOrder_{0};
    std::atomic<int> afterTerminal_{0};
    int lastSequence_[kThreads] = {-1, -1, -1, -1};
    // Plain ints are enough while calls are serialised; the counters that detect a breach are
    // atomic because they must work when calls overlap.
    int received_ = 0;
    int terminals_ = 0;
};

template<class Feed>
void runProducers(Feed feed)
{
    std::atomic<bool> go{false};
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t)
        producers.emplace_back([&, t] {
            // Early threads spin here until all are created, so that they start together and
            // really contend.
            while (!go.load()) {
            }
            for (int i = 0; i < kPerThread; ++i)
                feed(t, i);
        });
    go.store(true);
    // The threads refer to go and feed by reference, so both must stay alive until the last join.
    for (auto& producer : producers)
        producer.join();
}

} // namespace

TEST(RxThreading, SubjectFedFromSeveralThreadsSerialisesEvents)
{
    PublishSubject<Tagged> subject;
    ContractChecker checker;
    auto subscription = subject.asObservable().subscribe(checker.observer());
    runProducers([&](int t, int i) { subject.onNext({t, i}); });
    // Sent after the joins, so no producer can still be emitting when the terminal event arrives.
    subject.onCompleted();
    checker.expectClean(kThreads * kPerThread);
}

TEST(RxThreading, MergeOfSourcesOnSeveralThreadsSerialisesEvents)
{
    std::vector<PublishSubject<Tagged>> sources(kThreads);
    std::vector<Observable<Tagged>> streams;
    for (const auto& source : sources)
        streams.push_back(source.asObservable());
    ContractChecker checker;
    auto subscription = merge(streams).subscribe(checker.observer());
    runProducers([&](int t, int i) {
        sources[t].onNext({t, i});
        // Each source completes on its own thread; merge may complete only after the last of the
        // four, giving a single terminal event.
        if (i == kPerThread - 1)
            sources[t].onCompleted();
    });
    checker.expectClean(kThreads * kPerThread);
}

TEST(RxThreading, BehaviorSubscribersJoiningDuringEmissionSeeNoGapOrRepeat)
{
    BehaviorSubject<int> subject(0);
    constexpr int kLast = 50000;
    std::thread producer([&] {
        for (int i = 1; i <= kLast; ++i)
            subject.onNext(i);
        subject.onCompleted();
    });
    struct Seen {
        std::vector<int> values;
        bool completed = false;
    };
    std::vector<std::shared_ptr<Seen>> subscribers;
    DisposeBag bag;
    for (int s = 0; s < 200; ++s) {
        auto seen = std::make_shared<Seen>();
        subscribers.push_back(seen);
        // The lambdas share ownership of seen, so the record stays valid for as long as the
        // subject holds them.
        subject.asObservable().subscribe([seen](int v) { seen->values.push_back(v); }, {}, [seen] { seen->completed = true; }).disposed(bag);
    }
    producer.join();
    for (const auto& seen : subscribers) {
        ASSERT_TRUE(seen->completed);
        // Holds even for a subscriber that joins after completion: it must still get the last
        // value.
        ASSERT_FALSE(seen->values.empty());
        // A subscriber that joins at 120 must see 120, 121 and so on up to 50000; both 120, 120
        // and 120, 122 fail here.
        for (std::size_t i = 1; i < seen->values.size(); ++i)
            ASSERT_EQ(seen->values[i], seen->values[i - 1] + 1);
        ASSERT_EQ(seen->values.back(), kLast);
    }
}
