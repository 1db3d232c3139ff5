#pragma once

#include "rx/Observable.h"
#include "rx/PublishSubject.h"
#include "rx/Recorded.h"
#include "rx/Scheduler.h"
#include "rx/TestableObserver.h"

#include <map>
#include <mutex>
#include <vector>

namespace velora::rx {

namespace detail {
class CancellableAction;
}

// Virtual time for tests: nothing runs until the test advances the clock, and then every
// action due by then runs in order of due time; actions due at the same time run in the
// order they were scheduled. Times are given as durations since the scheduler's zero.
class TestScheduler final : public Scheduler, public std::enable_shared_from_this<TestScheduler> {
public:
    static std::shared_ptr<TestScheduler> create();

    TimePoint now() const override;
    // Virtual time elapsed since zero.
    Duration clock() const;
    static TimePoint zero() { return TimePoint(); }

    // Due now, after the actions already due now.
    Disposable schedule(Action action) override;
    Disposable scheduleAfter(Duration delay, Action action) override;
    // At `time` since zero; a time already past runs at the current time.
    Disposable scheduleAt(Duration time, Action action);

    // Runs everything due up to and including `time`, then leaves the clock at `time`.
    // Throws std::invalid_argument for a time in the past.
    void advanceTo(Duration time);
    void advanceBy(Duration delta);
    // Runs until nothing is left; periodic work must be disposed first or this never returns.
    void start();
    // Actions not run yet, disposed ones left out: the main queue stops a disposed timer.
    std::size_t pendingCount() const;
    // Actions run so far: the times the main thread's event loop would have woken for them.
    std::size_t runCount() const;

    template<class T>
    std::shared_ptr<TestableObserver<T>> createObserver()
    {
        std::weak_ptr<TestScheduler> weak = weak_from_this();
        return std::make_shared<TestableObserver<T>>([weak] {
            auto self = weak.lock();
            return self ? self->clock() : Duration::zero();
        });
    }

    // Sends `events` at their times whether or not anyone is subscribed.
    template<class T>
    Observable<T> createHotObservable(std::vector<Recorded<Event<T>>> events)
    {
        PublishSubject<T> subject;
        for (auto& recorded : events)
            scheduleAt(recorded.time, [subject, event = std::move(recorded.value)] { subject.on(event); });
        return subject.asObservable();
    }

    // Replays `events` for each subscriber, their times counted from the subscription.
    template<class T>
    Observable<T> createColdObservable(std::vector<Recorded<Event<T>>> events)
    {
        std::weak_ptr<TestScheduler> weak = weak_from_this();
        return Observable<T>::create([weak, events = std::move(events)](AnyObserver<T> observer) {
            auto self = weak.lock();
            if (!self)
                return Disposable();
            CompositeDisposable scheduled;
            for (const auto& recorded : events)
                scheduled.insert(self->scheduleAfter(recorded.time, [observer, event = recorded.value] { observer.on(event); }));
            return scheduled.asDisposable();
        });
    }

private:
    TestScheduler() = default;
    bool runNext(const TimePoint* limit);

    using Key = std::pair<TimePoint, std::uint64_t>;
    mutable std::mutex mutex_;
    TimePoint now_;
    std::uint64_t sequence_ = 0;
    std::size_t runs_ = 0;
    std::map<Key, std::shared_ptr<detail::CancellableAction>> queue_;
};

using TestSchedulerPtr = std::shared_ptr<TestScheduler>;

} // namespace velora::rx
