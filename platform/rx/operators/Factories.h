/*
 * Builds streams that start from fixed values, immediate endings, user callbacks or timers rather
 * than from another stream. The work sits in lambdas given to makeObservable, which receive the
 * observer and the lifetime of one subscription, while the captured arguments stay unchanged for
 * the next one. Where work can outlast the lambda, its Disposable goes into the lifetime, so that
 * disposing the lifetime reaches it. User code behind create gets a guarding observer instead of
 * the real one.
 */
#pragma once

#include "rx/ObservableType.h"

#include <atomic>

namespace velora::rx {

template<class T>
Observable<T> Observable<T>::just(T value)
{
    return detail::makeObservable<T>([value = std::move(value)](const ObserverPtr<T>& observer, const CompositeDisposable&) {
        observer->onNext(value);
        observer->onCompleted();
    });
}

template<class T>
Observable<T> Observable<T>::from(std::vector<T> values)
{
    return detail::makeObservable<T>([values = std::move(values)](const ObserverPtr<T>& observer, const CompositeDisposable& lifetime) {
        for (const auto& value : values) {
            // Tested before each element because the loop runs synchronously and could not be
            // stopped otherwise. If the observer disposes while handling 2 of {1, 2, 3}, it gets
            // neither 3 nor the completion.
            if (lifetime.isDisposed())
                return;
            observer->onNext(value);
        }
        observer->onCompleted();
    });
}

template<class T>
Observable<T> Observable<T>::empty()
{
    return detail::makeObservable<T>([](const ObserverPtr<T>& observer, const CompositeDisposable&) { observer->onCompleted(); });
}

template<class T>
Observable<T> Observable<T>::never()
{
    return detail::makeObservable<T>([](const ObserverPtr<T>&, const CompositeDisposable&) {});
}

template<class T>
Observable<T> Observable<T>::error(std::exception_ptr error)
{
    return detail::makeObservable<T>([error = std::move(error)](const ObserverPtr<T>& observer, const CompositeDisposable&) {
        observer->onError(error);
    });
}

namespace detail {

// The observer handed to create(): user code may call it from anywhere, at any time.
template<class T>
class CreateObserver final : public Observer<T> {
public:
    CreateObserver(ObserverPtr<T> down, CompositeDisposable lifetime) : down_(std::move(down)), lifetime_(std::move(lifetime)) {}

    void onNext(const T& value) override
    {
        // Both conditions are read again for each element, so one that arrives after a terminal
        // event or after disposal is dropped.
        if (!stopped_.load(std::memory_order_acquire) && !lifetime_.isDisposed())
            down_->onNext(value);
    }
    void onError(std::exception_ptr error) override
    {
        // The exchange lets one caller through when onError and onCompleted race; a later one
        // reads true and does nothing.
        if (!stopped_.exchange(true) && !lifetime_.isDisposed())
            down_->onError(std::move(error));
    }
    void onCompleted() override
    {
        if (!stopped_.exchange(true) && !lifetime_.isDisposed())
            down_->onCompleted();
    }

private:
    ObserverPtr<T> down_;
    CompositeDisposable lifetime_;
    std::atomic<bool> stopped_{false};
};

} // namespace detail

template<class T>
Observable<T> Observable<T>::create(std::function<Disposable(AnyObserver<T>)> subscribe)
{
    return detail::makeObservable<T>([subscribe = std::move(subscribe)](const ObserverPtr<T>& observer, const CompositeDisposable& lifetime) {
        auto guarded = std::make_shared<detail::CreateObserver<T>>(observer, lifetime);
        // The Disposable is known only once subscribe returns, so events sent from within that
        // call pass through guarded before it joins the lifetime.
        lifetime.insert(subscribe(AnyObserver<T>(guarded)));
    });
}

template<class T>
Observable<T> Observable<T>::deferred(std::function<Observable<T>()> factory)
{
    return detail::makeObservable<T>([factory = std::move(factory)](const ObserverPtr<T>& observer, const CompositeDisposable& lifetime) {
        std::optional<Observable<T>> source;
        try {
            // Only the factory call is inside the try: its exception becomes onError, while one
            // thrown by subscribing to the source is not caught here. The factory runs anew for
            // each subscription.
            source.emplace(factory());
        } catch (...) {
            observer->onError(std::current_exception());
            return;
        }
        source->subscribeWithin(observer, lifetime);
    });
}

template<class T>
Observable<T> Observable<T>::timer(Duration dueTime, SchedulerPtr scheduler)
    requires std::integral<T>
{
    return detail::makeObservable<T>([dueTime, scheduler = std::move(scheduler)](const ObserverPtr<T>& observer, const CompositeDisposable& lifetime) {
        lifetime.insert(scheduler->scheduleAfter(dueTime, [observer] {
            observer->onNext(T(0));
            observer->onCompleted();
        }));
    });
}

template<class T>
Observable<T> Observable<T>::timer(Duration dueTime, Duration period, SchedulerPtr scheduler)
    requires std::integral<T>
{
    return detail::makeObservable<T>([dueTime, period, scheduler = std::move(scheduler)](const ObserverPtr<T>& observer, const CompositeDisposable& lifetime) {
        // Created per subscription, so each subscriber counts 0, 1, 2 from its own start.
        auto counter = std::make_shared<T>(0);
        lifetime.insert(schedulePeriodic(scheduler, dueTime, period, [observer, counter] { observer->onNext((*counter)++); }));
    });
}

template<class T>
Observable<T> Observable<T>::interval(Duration period, SchedulerPtr scheduler)
    requires std::integral<T>
{
    // The first element comes after one full period, not at once.
    return timer(period, period, std::move(scheduler));
}

} // namespace velora::rx
