/*
 * Limits, holds back or shifts elements in time with the help of scheduler timers. The three sinks
 * share a base that holds the serialized output, the scheduler and a mutex. Upstream calls and
 * timer callbacks change state and push output under that mutex, then deliver with it released.
 * push reports whether the caller has to drain, and sendUnlocking does the whole step for a single
 * event. Timers are stored in disposables tied to the subscription's lifetime, so unsubscribing
 * cancels them.
 */
#pragma once

#include "rx/ObservableType.h"
#include "rx/SerialDisposable.h"
#include "rx/detail/SerializedObserver.h"

#include <atomic>
#include <limits>
#include <mutex>
#include <optional>

namespace velora::rx {

namespace detail {

// Timer callbacks race with upstream events, so state sits under a lock and output goes
// through a serialized observer, pushed under that lock to keep the order.
template<class T>
class TimedSink : public Observer<T> {
protected:
    TimedSink(ObserverPtr<T> down, SchedulerPtr scheduler)
        : out_(std::make_shared<SerializedObserver<T>>(std::move(down))), scheduler_(std::move(scheduler)) {}

    std::shared_ptr<SerializedObserver<T>> out_;
    SchedulerPtr scheduler_;
    std::mutex mutex_;
};

template<class T>
class ThrottleSink final : public TimedSink<T>, public std::enable_shared_from_this<ThrottleSink<T>> {
public:
    ThrottleSink(ObserverPtr<T> down, SchedulerPtr scheduler, Duration dueTime, bool latest, SerialDisposable timer)
        : TimedSink<T>(std::move(down), std::move(scheduler)), dueTime_(dueTime), latest_(latest), timer_(std::move(timer)) {}

    void onNext(const T& value) override
    {
        const TimePoint now = this->scheduler_->now();
        std::unique_lock lock(this->mutex_);
        // The first element has no predecessor and counts as a full window later, so it goes out
        // at once.
        const Duration sinceLast = lastSent_ ? now - *lastSent_ : dueTime_;
        if (sinceLast >= dueTime_) {
            // A held element is older than this one, so it is discarded rather than sent late.
            pending_.reset();
            lastSent_ = now;
            this->out_->sendUnlocking(lock, Event<T>::next(value));
            return;
        }
        if (!latest_)
            return;
        // With a window of 100 ms, a sent at 0, b at 30 and c at 60: b arms a timer for the
        // remaining 70 ms, c replaces b, and c goes out at 100. Without latest_, both b and c are
        // dropped.
        pending_ = value;
        if (timerArmed_)
            return;
        timerArmed_ = true;
        // Released before scheduling, since windowEnded takes the same mutex and a scheduler may
        // run it at once.
        lock.unlock();
        auto self = this->shared_from_this();
        timer_.setDisposable(this->scheduler_->scheduleAfter(dueTime_ - sinceLast, [self] {
            self->windowEnded();
        }));
    }
    void onError(std::exception_ptr error) override
    {
        std::unique_lock lock(this->mutex_);
        // An error does not wait for the window; the held element is given up.
        pending_.reset();
        this->out_->sendUnlocking(lock, Event<T>::error(std::move(error)));
    }
    // A held element goes out first when its window ends.
    void onCompleted() override
    {
        std::unique_lock lock(this->mutex_);
        // The timer for the held element is already armed, so windowEnded will send the completion
        // right after that element.
        if (pending_)
            completeAfterPending_ = true;
        else
            this->out_->sendUnlocking(lock, Event<T>::completed());
    }

private:
    void windowEnded()
    {
        const TimePoint now = this->scheduler_->now();
        std::unique_lock lock(this->mutex_);
        timerArmed_ = false;
        bool drain = false;
        if (pending_) {
            // The held element opens a new window, just like one sent directly.
            lastSent_ = now;
            drain = this->out_->push(Event<T>::next(std::move(*pending_)));
            pending_.reset();
        }
        // push stands left of || so that it runs even when drain is already true; the earlier
        // result must also be kept, or nobody would deliver the queued events.
        if (completeAfterPending_)
            drain = this->out_->push(Event<T>::completed()) || drain;
        lock.unlock();
        if (drain)
            this->out_->drain();
    }

    const Duration dueTime_;
    const bool latest_;
    SerialDisposable timer_;
    std::optional<TimePoint> lastSent_;
    std::optional<T> pending_;
    bool timerArmed_ = false;
    bool completeAfterPending_ = false;
};

template<class T>
class DebounceSink final : public TimedSink<T>, public std::enable_shared_from_this<DebounceSink<T>> {
public:
    DebounceSink(ObserverPtr<T> down, SchedulerPtr scheduler, Duration dueTime, SerialDisposable timer)
        : TimedSink<T>(std::move(down), std::move(scheduler)), dueTime_(dueTime), timer_(std::move(timer)) {}

    void onNext(const T& value) override
    {
        std::uint64_t id;
        {
            std::lock_guard lock(this->mutex_);
            // The id ties the timer to this element. With a wait of 100 ms, a at 0 and b at 50,
            // only the timer with id 2 counts, and b goes out at 150.
            id = ++id_;
            pending_ = value;
        }
        auto self = this->shared_from_this();
        // Each element replaces the previous timer, which restarts the wait.
        timer_.setDisposable(this->scheduler_->scheduleAfter(dueTime_, [self, id] {
            self->quiet(id);
        }));
    }
    void onError(std::exception_ptr error) override
    {
        std::unique_lock lock(this->mutex_);
        pending_.reset();
        this->out_->sendUnlocking(lock, Event<T>::error(std::move(error)));
    }
    // The element still waiting goes out at once, then completion.
    void onCompleted() override
    {
        std::unique_lock lock(this->mutex_);
        bool drain = false;
        if (pending_) {
            drain = this->out_->push(Event<T>::next(std::move(*pending_)));
            pending_.reset();
        }
        // Pushed under the same lock as the waiting element, so no timer callback can come between
        // the two.
        drain = this->out_->push(Event<T>::completed()) || drain;
        lock.unlock();
        if (drain)
            this->out_->drain();
    }

private:
    void quiet(std::uint64_t id)
    {
        std::unique_lock lock(this->mutex_);
        // Catches a timer that was already firing when a newer element came, and one whose element
        // was sent by completion or dropped by an error.
        if (id != id_ || !pending_)
            return;
        Event<T> event = Event<T>::next(std::move(*pending_));
        pending_.reset();
        this->out_->sendUnlocking(lock, std::move(event));
    }

    const Duration dueTime_;
    SerialDisposable timer_;
    std::uint64_t id_ = 0;
    std::optional<T> pending_;
};

template<class T>
class DelaySink final : public TimedSink<T>, public std::enable_shared_from_this<DelaySink<T>> {
public:
    DelaySink(ObserverPtr<T> down, SchedulerPtr scheduler, Duration dueTime, CompositeDisposable timers)
        : TimedSink<T>(std::move(down), std::move(scheduler)), dueTime_(dueTime), timers_(std::move(timers)) {}

    void onNext(const T& value) override { later(Event<T>::next(value)); }
    void onError(std::exception_ptr error) override
    {
        std::unique_lock lock(this->mutex_);
        // Errors skip the delay, unlike elements and completion.
        this->out_->sendUnlocking(lock, Event<T>::error(std::move(error)));
    }
    void onCompleted() override { later(Event<T>::completed()); }

private:
    // Each pending timer sits in `timers_` until it fires; the slot tells the timer its key,
    // or tells the scheduling thread that the timer already fired.
    void later(Event<T> event)
    {
        constexpr auto fired = std::numeric_limits<CompositeDisposable::Key>::max();
        auto slot = std::make_shared<std::atomic<CompositeDisposable::Key>>(0);
        auto self = this->shared_from_this();
        Disposable scheduled = this->scheduler_->scheduleAfter(dueTime_, [self, event = std::move(event), slot] {
            // The exchange settles the race between both threads. If the key, say 7, is already
            // stored, the timer removes it here; if the timer is first, it reads 0 and leaves the
            // removal to the scheduling thread.
            if (const auto key = slot->exchange(fired); key != 0)
                self->timers_.remove(key);
            std::unique_lock lock(self->mutex_);
            self->out_->sendUnlocking(lock, event);
        });
        const auto key = timers_.insert(scheduled);
        // Reading fired means the timer ran before its key was known, so the entry just inserted
        // is stale and is removed here.
        if (slot->exchange(key) == fired)
            timers_.remove(key);
    }

    const Duration dueTime_;
    CompositeDisposable timers_;
};

} // namespace detail

template<class T>
Observable<T> Observable<T>::throttle(Duration dueTime, SchedulerPtr scheduler, bool latest) const
{
    return detail::makeObservable<T>([source = *this, dueTime, scheduler = std::move(scheduler), latest](const ObserverPtr<T>& observer, const CompositeDisposable& lifetime) {
        SerialDisposable timer;
        lifetime.insert(timer);
        source.subscribeWithin(std::make_shared<detail::ThrottleSink<T>>(observer, scheduler, dueTime, latest, timer), lifetime);
    });
}

template<class T>
Observable<T> Observable<T>::debounce(Duration dueTime, SchedulerPtr scheduler) const
{
    return detail::makeObservable<T>([source = *this, dueTime, scheduler = std::move(scheduler)](const ObserverPtr<T>& observer, const CompositeDisposable& lifetime) {
        SerialDisposable timer;
        lifetime.insert(timer);
        source.subscribeWithin(std::make_shared<detail::DebounceSink<T>>(observer, scheduler, dueTime, timer), lifetime);
    });
}

template<class T>
Observable<T> Observable<T>::delay(Duration dueTime, SchedulerPtr scheduler) const
{
    return detail::makeObservable<T>([source = *this, dueTime, scheduler = std::move(scheduler)](const ObserverPtr<T>& observer, const CompositeDisposable& lifetime) {
        // A set of timers instead of a single slot, because several delayed events can be waiting
        // at the same time.
        CompositeDisposable timers;
        lifetime.insert(timers);
        source.subscribeWithin(std::make_shared<detail::DelaySink<T>>(observer, scheduler, dueTime, timers), lifetime);
    });
}

} // namespace velora::rx
