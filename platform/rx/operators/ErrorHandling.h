/*
 * Recovers from stream errors by switching to a handler's stream or by subscribing to the source
 * again. Both ways put a SerialDisposable into the subscriber's lifetime and give each inner
 * subscription its own CompositeDisposable in that slot. Filling the slot again disposes the
 * previous run, and disposing the outer lifetime stops the current one.
 */
#pragma once

#include "rx/ObservableType.h"
#include "rx/SerialDisposable.h"
#include "rx/detail/Sink.h"

#include <algorithm>
#include <mutex>
#include <optional>

namespace velora::rx {

namespace detail {

// catchError: the source runs in its own lifetime inside `slot`, so that on error it can be
// swapped for the handler's stream.
template<class T, class F>
class CatchSink final : public Sink<T, T> {
public:
    CatchSink(ObserverPtr<T> down, F handler, SerialDisposable slot) : Sink<T, T>(std::move(down)), handler_(std::move(handler)), slot_(std::move(slot)) {}

    void onNext(const T& value) override { this->forwardNext(value); }
    void onError(std::exception_ptr error) override
    {
        if (this->stopped_)
            return;
        std::optional<Observable<T>> fallback;
        try {
            fallback.emplace(handler_(error));
        } catch (...) {
            this->forwardError(std::current_exception());
            return;
        }
        // Set before the swap so that late events from the failed source are dropped. The fallback
        // bypasses this sink and writes to down_ directly, so an error of its own is not caught
        // again.
        this->stopped_ = true;
        CompositeDisposable next;
        slot_.setDisposable(next);
        fallback->subscribeWithin(this->down_, next);
    }

private:
    F handler_;
    SerialDisposable slot_;
};

// retry: resubscribes on error until the attempts run out. A source that fails during
// subscription is resubscribed from a loop rather than recursively.
template<class T>
class RetrySink final : public Observer<T>, public std::enable_shared_from_this<RetrySink<T>> {
public:
    RetrySink(ObserverPtr<T> down, Observable<T> source, std::optional<std::size_t> attempts, SerialDisposable slot)
        : down_(std::move(down)), source_(std::move(source)), attemptsLeft_(attempts), slot_(std::move(slot)) {}

    void start() { resubscribe(); }

    void onNext(const T& value) override { down_->onNext(value); }
    void onError(std::exception_ptr error) override
    {
        bool exhausted;
        {
            std::lock_guard lock(mutex_);
            // The count is of subscriptions still allowed. retry(3) subscribes at most three
            // times: each pass takes one, and the third failure finds 0 and is passed down.
            exhausted = attemptsLeft_ && *attemptsLeft_ == 0;
            if (!exhausted && subscribing_) {
                again_ = true;
                return;
            }
        }
        if (exhausted)
            down_->onError(std::move(error));
        else
            resubscribe();
    }
    void onCompleted() override { down_->onCompleted(); }

private:
    void resubscribe()
    {
        {
            std::lock_guard lock(mutex_);
            subscribing_ = true;
        }
        for (;;) {
            // Without this check, an unbounded retry of a source that fails during subscription
            // would keep looping after the subscriber has gone.
            if (slot_.isDisposed())
                return;
            {
                std::lock_guard lock(mutex_);
                if (attemptsLeft_)
                    --*attemptsLeft_;
            }
            CompositeDisposable attempt;
            slot_.setDisposable(attempt);
            source_.subscribeWithin(this->shared_from_this(), attempt);
            // again_ is read and subscribing_ cleared under one lock, so an error either is seen
            // here or arrives later and starts its own loop; none is lost between the two.
            std::lock_guard lock(mutex_);
            if (!again_) {
                subscribing_ = false;
                return;
            }
            again_ = false;
        }
    }

    ObserverPtr<T> down_;
    Observable<T> source_;
    std::mutex mutex_;
    // Empty for unbounded retry.
    std::optional<std::size_t> attemptsLeft_;
    SerialDisposable slot_;
    bool subscribing_ = false;
    bool again_ = false;
};

template<class T>
Observable<T> retrying(const Observable<T>& source, std::optional<std::size_t> attempts)
{
    return makeObservable<T>([source, attempts](const ObserverPtr<T>& observer, const CompositeDisposable& lifetime) {
        SerialDisposable slot;
        lifetime.insert(slot);
        std::make_shared<RetrySink<T>>(observer, source, attempts, slot)->start();
    });
}

} // namespace detail

template<class T>
template<class F>
Observable<T> Observable<T>::catchError(F handler) const
{
    return detail::makeObservable<T>([source = *this, handler = std::move(handler)](const ObserverPtr<T>& observer, const CompositeDisposable& lifetime) {
        SerialDisposable slot;
        lifetime.insert(slot);
        CompositeDisposable first;
        // The slot is filled before subscribing because the source may fail at once. Filling it
        // afterwards would dispose the fallback that the sink had just installed.
        slot.setDisposable(first);
        source.subscribeWithin(std::make_shared<detail::CatchSink<T, F>>(observer, handler, slot), first);
    });
}

template<class T>
Observable<T> Observable<T>::catchErrorJustReturn(T value) const
{
    return catchError([value = std::move(value)](std::exception_ptr) { return just(value); });
}

template<class T>
Observable<T> Observable<T>::retry() const
{
    return detail::retrying(*this, std::nullopt);
}

template<class T>
Observable<T> Observable<T>::retry(std::size_t maxAttemptCount) const
{
    // Zero is raised to 1, so the source is subscribed at least once; retry(0) and retry(1) both
    // pass on the first error.
    return detail::retrying(*this, std::max<std::size_t>(maxAttemptCount, 1));
}

} // namespace velora::rx
