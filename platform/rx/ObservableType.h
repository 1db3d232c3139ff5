#pragma once

#include "rx/AnyObserver.h"
#include "rx/CompositeDisposable.h"
#include "rx/Disposable.h"
#include "rx/DoHandlers.h"
#include "rx/Event.h"
#include "rx/Observer.h"
#include "rx/Scheduler.h"
#include "rx/SubjectLifetimeScope.h"

#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace velora::rx {

template<class T>
class Observable;

namespace detail {

// What an Observable runs on subscription: it attaches `observer` and adds whatever it holds
// to `lifetime`, so disposing the lifetime ends the subscription.
template<class T>
class Source {
public:
    virtual ~Source() = default;
    virtual void subscribe(const ObserverPtr<T>& observer, const CompositeDisposable& lifetime) = 0;
};

template<class F, class... Args>
using ResultOf = std::decay_t<std::invoke_result_t<F&, Args...>>;

} // namespace detail

// A stream of T as a cheap value: copies share one source; nothing runs until subscribed,
// and each subscription runs the source anew unless share() says otherwise.
template<class T>
class Observable {
public:
    using Element = T;

    explicit Observable(std::shared_ptr<detail::Source<T>> source) : source_(std::move(source)) {}

    // Factories.
    static Observable just(T value);
    static Observable from(std::vector<T> values);
    static Observable empty();
    static Observable never();
    static Observable error(std::exception_ptr error);
    // `subscribe` runs for each subscriber; events it sends after a terminal one or after
    // disposal are dropped, and the disposable it returns is disposed with the subscription.
    static Observable create(std::function<Disposable(AnyObserver<T>)> subscribe);
    static Observable deferred(std::function<Observable()> factory);
    // 0 after `dueTime`, then completes.
    static Observable timer(Duration dueTime, SchedulerPtr scheduler)
        requires std::integral<T>;
    // 0 after `dueTime`, then 1, 2, ... every `period`.
    static Observable timer(Duration dueTime, Duration period, SchedulerPtr scheduler)
        requires std::integral<T>;
    static Observable interval(Duration period, SchedulerPtr scheduler)
        requires std::integral<T>;

    // Subscribing. The subscription lasts until a terminal event or until disposed.
    Disposable subscribe(const AnyObserver<T>& observer) const;
    Disposable subscribe(std::function<void(const T&)> onNext,
                         std::function<void(std::exception_ptr)> onError = {},
                         std::function<void()> onCompleted = {}) const;
    // For operator authors: attaches `observer` inside an existing `lifetime`.
    void subscribeWithin(const ObserverPtr<T>& observer, const CompositeDisposable& lifetime) const
    {
        source_->subscribe(observer, lifetime);
    }

    Observable asObservable() const { return *this; }

    // Transforming. A function that throws ends the stream with that error.
    template<class F>
    Observable<detail::ResultOf<F, const T&>> map(F transform) const;
    template<class F>
    Observable filter(F predicate) const;
    template<class S, class F>
    Observable<S> scan(S seed, F accumulator) const;
    Observable distinctUntilChanged() const;
    template<class F>
    Observable distinctUntilChanged(F equal) const;
    Observable startWith(T value) const;
    Observable ignoreElements() const;
    Observable doOn(DoHandlers<T> handlers) const;
    Observable<Event<T>> materialize() const;
    auto dematerialize() const
        requires IsEvent<T>::value;

    // Flattening. The selector returns an Observable.
    template<class F>
    detail::ResultOf<F, const T&> flatMap(F selector) const;
    // Only the newest inner stream delivers; each new element disposes the previous one.
    template<class F>
    detail::ResultOf<F, const T&> flatMapLatest(F selector) const;
    // Inner streams one after another, in the order of the elements.
    template<class F>
    detail::ResultOf<F, const T&> concatMap(F selector) const;
    Observable concat(const Observable& next) const;

    // Filtering by count or condition.
    Observable skip(std::size_t count) const;
    Observable take(std::size_t count) const;
    template<class U>
    Observable takeUntil(const Observable<U>& other) const;
    template<class F>
    Observable takeWhile(F predicate) const;

    // Combining with a second stream: each element takes the other's latest element; elements
    // before the other has one are dropped.
    template<class U>
    Observable<U> withLatestFrom(const Observable<U>& other) const;
    template<class U, class F>
    Observable<detail::ResultOf<F, const T&, const U&>> withLatestFrom(const Observable<U>& other, F resultSelector) const;

    // Time. `latest` true delivers the last element dropped in a window when the window ends;
    // false drops them all.
    Observable throttle(Duration dueTime, SchedulerPtr scheduler, bool latest = true) const;
    Observable debounce(Duration dueTime, SchedulerPtr scheduler) const;
    // Next and completed events move by `dueTime`; an error passes at once.
    Observable delay(Duration dueTime, SchedulerPtr scheduler) const;

    // Threads.
    Observable observeOn(ImmediateSchedulerPtr scheduler) const;
    Observable subscribeOn(ImmediateSchedulerPtr scheduler) const;

    // One upstream subscription for all subscribers; the last `replay` elements go to each new
    // subscriber.
    Observable share(std::size_t replay = 0, SubjectLifetimeScope scope = SubjectLifetimeScope::WhileConnected) const;

    // Errors. The handler takes the std::exception_ptr and returns the Observable to go on with.
    template<class F>
    Observable catchError(F handler) const;
    Observable catchErrorJustReturn(T value) const;
    Observable retry() const;
    // At most `maxAttemptCount` subscriptions in all, the first included.
    Observable retry(std::size_t maxAttemptCount) const;

private:
    std::shared_ptr<detail::Source<T>> source_;
};

namespace detail {

template<class T, class F>
class LambdaSource final : public Source<T> {
public:
    explicit LambdaSource(F subscribe) : subscribe_(std::move(subscribe)) {}
    void subscribe(const ObserverPtr<T>& observer, const CompositeDisposable& lifetime) override
    {
        subscribe_(observer, lifetime);
    }

private:
    F subscribe_;
};

// Builds an Observable from a (observer, lifetime) function.
template<class T, class F>
Observable<T> makeObservable(F subscribe)
{
    return Observable<T>(std::make_shared<LambdaSource<T, F>>(std::move(subscribe)));
}

template<class T>
struct IsObservable : std::false_type {};
template<class T>
struct IsObservable<Observable<T>> : std::true_type {};

} // namespace detail

} // namespace velora::rx
