/*
 * Filters what reaches the end of a subscription: a stop flag and the subscription's lifetime are
 * both checked before an event goes to the target. The first terminal event claims the flag, is
 * delivered, and then disposes the lifetime. The target is a template parameter with next, error
 * and completed, supplied here either by a wrapped observer or by a set of callbacks.
 */
#pragma once

#include "rx/CompositeDisposable.h"
#include "rx/Observer.h"

#include <atomic>
#include <functional>

namespace velora::rx::detail {

// The end of every subscription: nothing after a terminal event or after disposal, and the
// subscription's lifetime is disposed once the terminal event is delivered.
template<class T, class Target>
class SafeObserver final : public Observer<T> {
public:
    SafeObserver(Target target, CompositeDisposable lifetime) : target_(std::move(target)), lifetime_(std::move(lifetime)) {}

    void onNext(const T& value) override
    {
        if (stopped_.load(std::memory_order_relaxed) || lifetime_.isDisposed())
            return;
        target_.next(value);
    }
    void onError(std::exception_ptr error) override
    {
        // The exchange admits one terminal event even when two threads race, and the flag is set
        // before delivery, so elements sent from inside the handler are already dropped.
        if (stopped_.exchange(true) || lifetime_.isDisposed())
            return;
        target_.error(std::move(error));
        lifetime_.dispose();
    }
    void onCompleted() override
    {
        if (stopped_.exchange(true) || lifetime_.isDisposed())
            return;
        target_.completed();
        lifetime_.dispose();
    }

private:
    Target target_;
    CompositeDisposable lifetime_;
    std::atomic<bool> stopped_{false};
};

template<class T>
struct ObserverTarget {
    ObserverPtr<T> observer;
    void next(const T& value) { observer->onNext(value); }
    void error(std::exception_ptr error) { observer->onError(std::move(error)); }
    void completed() { observer->onCompleted(); }
};

template<class T>
struct CallbackTarget {
    std::function<void(const T&)> onNext;
    std::function<void(std::exception_ptr)> onError;
    std::function<void()> onCompleted;
    void next(const T& value)
    {
        if (onNext)
            onNext(value);
    }
    void error(std::exception_ptr error)
    {
        // Calling an empty std::function would throw, so an error with no callback ends here
        // unreported.
        if (onError)
            onError(std::move(error));
    }
    void completed()
    {
        if (onCompleted)
            onCompleted();
    }
};

} // namespace velora::rx::detail
