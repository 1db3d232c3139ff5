/*
 * Moves event delivery or the act of subscribing onto a scheduler. observeOn puts events into a
 * queue that a single scheduled run empties in order, and the scheduled_ flag says whether such a
 * run exists. subscribeOn schedules just the subscription and leaves events on whatever thread the
 * source emits them.
 */
#pragma once

#include "rx/ObservableType.h"
#include "rx/SerialDisposable.h"

#include <deque>
#include <mutex>

namespace velora::rx {

namespace detail {

// Queues events and delivers them on the scheduler, one scheduled run at a time, so the
// order holds even on a concurrent scheduler.
template<class T>
class ObserveOnSink final : public Observer<T>, public std::enable_shared_from_this<ObserveOnSink<T>> {
public:
    ObserveOnSink(ObserverPtr<T> down, ImmediateSchedulerPtr scheduler, CompositeDisposable lifetime, SerialDisposable run)
        : down_(std::move(down)), scheduler_(std::move(scheduler)), lifetime_(std::move(lifetime)), run_(std::move(run)) {}

    void onNext(const T& value) override { enqueue(Event<T>::next(value)); }
    // An error queues behind the elements before it and does not overtake them.
    void onError(std::exception_ptr error) override { enqueue(Event<T>::error(std::move(error))); }
    void onCompleted() override { enqueue(Event<T>::completed()); }

private:
    void enqueue(Event<T> event)
    {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(event));
            // A run that is still going will pick the event up. If 2 and 3 arrive while 1 is being
            // delivered, no second run is scheduled.
            if (scheduled_)
                return;
            scheduled_ = true;
        }
        auto self = this->shared_from_this();
        // Called without the lock, because a scheduler that runs the action inline enters deliver,
        // which locks the same mutex.
        run_.setDisposable(scheduler_->schedule([self] {
            self->deliver();
        }));
    }

    void deliver()
    {
        for (;;) {
            std::unique_lock lock(mutex_);
            if (queue_.empty() || lifetime_.isDisposed()) {
                queue_.clear();
                // Cleared under the same lock that found the queue empty; otherwise an event
                // queued in between would see the flag still set and wait with no run to deliver
                // it.
                scheduled_ = false;
                return;
            }
            Event<T> event = std::move(queue_.front());
            queue_.pop_front();
            // Delivery runs unlocked, so upstream can keep queueing and downstream may call back
            // in.
            lock.unlock();
            down_->on(event);
        }
    }

    ObserverPtr<T> down_;
    ImmediateSchedulerPtr scheduler_;
    CompositeDisposable lifetime_;
    SerialDisposable run_;
    std::mutex mutex_;
    std::deque<Event<T>> queue_;
    bool scheduled_ = false;
};

} // namespace detail

template<class T>
Observable<T> Observable<T>::observeOn(ImmediateSchedulerPtr scheduler) const
{
    return detail::makeObservable<T>([source = *this, scheduler = std::move(scheduler)](const ObserverPtr<T>& observer, const CompositeDisposable& lifetime) {
        SerialDisposable run;
        // Lets unsubscribing cancel a run that has not started yet.
        lifetime.insert(run);
        source.subscribeWithin(std::make_shared<detail::ObserveOnSink<T>>(observer, scheduler, lifetime, run), lifetime);
    });
}

template<class T>
Observable<T> Observable<T>::subscribeOn(ImmediateSchedulerPtr scheduler) const
{
    return detail::makeObservable<T>([source = *this, scheduler = std::move(scheduler)](const ObserverPtr<T>& observer, const CompositeDisposable& lifetime) {
        lifetime.insert(scheduler->schedule([source, observer, lifetime] {
            // The lifetime may have been disposed between scheduling and running.
            if (!lifetime.isDisposed())
                source.subscribeWithin(observer, lifetime);
        }));
    });
}

} // namespace velora::rx
