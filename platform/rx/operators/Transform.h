/*
 * Turns Observable's per-element operators into sinks, small observers that sit between a source
 * and a downstream observer and change what passes through. Calling an operator starts nothing:
 * apart from startWith, which is put together from just and concat, they return an observable that
 * builds a new sink on subscription. Running state such as a scan total is therefore not shared
 * between subscribers. User callbacks inside the sinks run through attempt, and an empty result
 * from it stops the event there.
 */
#pragma once

#include "rx/ObservableType.h"
#include "rx/detail/Sink.h"

#include <optional>

namespace velora::rx {

namespace detail {

template<class T, class R, class F>
class MapSink final : public Sink<T, R> {
public:
    MapSink(ObserverPtr<R> down, F transform) : Sink<T, R>(std::move(down)), transform_(std::move(transform)) {}
    void onNext(const T& value) override
    {
        // The test is for the presence of a result, not its value: a transform that returns false
        // or 0 still has that forwarded.
        if (auto result = this->attempt([&] { return transform_(value); }))
            this->forwardNext(*result);
    }

private:
    F transform_;
};

template<class T, class F>
class FilterSink final : public Sink<T, T> {
public:
    FilterSink(ObserverPtr<T> down, F predicate) : Sink<T, T>(std::move(down)), predicate_(std::move(predicate)) {}
    void onNext(const T& value) override
    {
        // Two tests in one: keep is empty when the predicate gave no answer, and holds false when
        // it rejected the value.
        if (auto keep = this->attempt([&] { return bool(predicate_(value)); }); keep && *keep)
            this->forwardNext(value);
    }

private:
    F predicate_;
};

// Running fold that emits each new state but not the seed. With seed 0 and addition, the elements
// 1, 2, 3 come out as 1, 3, 6.
template<class T, class S, class F>
class ScanSink final : public Sink<T, S> {
public:
    ScanSink(ObserverPtr<S> down, S seed, F accumulator)
        : Sink<T, S>(std::move(down)), state_(std::move(seed)), accumulator_(std::move(accumulator)) {}
    void onNext(const T& value) override
    {
        if (auto next = this->attempt([&] { return S(accumulator_(state_, value)); })) {
            // State moves on only after the accumulator has returned, so a failed call leaves the
            // previous state whole.
            state_ = std::move(*next);
            this->forwardNext(state_);
        }
    }

private:
    S state_;
    F accumulator_;
};

// Compares with the last element let through, not with all earlier ones: 1, 1, 2, 1 comes out as
// 1, 2, 1. The first element has nothing to compare with and passes.
template<class T, class F>
class DistinctSink final : public Sink<T, T> {
public:
    DistinctSink(ObserverPtr<T> down, F equal) : Sink<T, T>(std::move(down)), equal_(std::move(equal)) {}
    void onNext(const T& value) override
    {
        if (last_) {
            auto same = this->attempt([&] { return bool(equal_(*last_, value)); });
            // A failed comparison drops the element just as a match does, and last_ keeps its old
            // value either way.
            if (!same || *same)
                return;
        }
        last_ = value;
        this->forwardNext(value);
    }

private:
    F equal_;
    std::optional<T> last_;
};

template<class T>
class IgnoreElementsSink final : public Sink<T, T> {
public:
    using Sink<T, T>::Sink;
    void onNext(const T&) override {}
};

template<class T>
class DoSink final : public Sink<T, T> {
public:
    DoSink(ObserverPtr<T> down, std::shared_ptr<const DoHandlers<T>> handlers)
        : Sink<T, T>(std::move(down)), handlers_(std::move(handlers)) {}
    void onNext(const T& value) override
    {
        // The handler runs before the event is passed on, and an empty handler is skipped. The
        // lambda returns true only to give attempt a value to report; without one the event is not
        // forwarded.
        if (handlers_->onNext && !this->attempt([&] { handlers_->onNext(value); return true; }))
            return;
        this->forwardNext(value);
    }
    void onError(std::exception_ptr error) override
    {
        if (handlers_->onError && !this->attempt([&] { handlers_->onError(error); return true; }))
            return;
        this->forwardError(std::move(error));
    }
    void onCompleted() override
    {
        if (handlers_->onCompleted && !this->attempt([&] { handlers_->onCompleted(); return true; }))
            return;
        this->forwardCompleted();
    }

private:
    std::shared_ptr<const DoHandlers<T>> handlers_;
};

template<class T>
class MaterializeSink final : public Sink<T, Event<T>> {
public:
    using Sink<T, Event<T>>::Sink;
    void onNext(const T& value) override { this->forwardNext(Event<T>::next(value)); }
    void onError(std::exception_ptr error) override
    {
        // A failure turns into an ordinary element followed by completion, so the source's error
        // does not reach the downstream onError.
        this->forwardNext(Event<T>::error(std::move(error)));
        this->forwardCompleted();
    }
    void onCompleted() override
    {
        this->forwardNext(Event<T>::completed());
        this->forwardCompleted();
    }
};

template<class T>
class DematerializeSink final : public Sink<Event<T>, T> {
public:
    using Sink<Event<T>, T>::Sink;
    void onNext(const Event<T>& event) override
    {
        switch (event.kind()) {
        // Undoes materialize: an Error or Completed event held in an element ends the output
        // stream, even though the source itself has not ended yet.
        case EventKind::Next: this->forwardNext(event.element()); break;
        case EventKind::Error: this->forwardError(event.error()); break;
        case EventKind::Completed: this->forwardCompleted(); break;
        }
    }
};

// Subscribes a fresh `SinkType(observer, args...)` to `source` for each subscriber.
template<class Out, class SinkType, class In, class... Args>
Observable<Out> lift(const Observable<In>& source, Args... args)
{
    // The captured args are copied into each sink rather than moved, which leaves a scan's seed or
    // a predicate intact for the next subscriber; callables therefore need to be copyable.
    return makeObservable<Out>([source, args...](const ObserverPtr<Out>& observer, const CompositeDisposable& lifetime) {
        source.subscribeWithin(std::make_shared<SinkType>(observer, args...), lifetime);
    });
}

} // namespace detail

template<class T>
template<class F>
Observable<detail::ResultOf<F, const T&>> Observable<T>::map(F transform) const
{
    using R = detail::ResultOf<F, const T&>;
    return detail::lift<R, detail::MapSink<T, R, F>>(*this, std::move(transform));
}

template<class T>
template<class F>
Observable<T> Observable<T>::filter(F predicate) const
{
    return detail::lift<T, detail::FilterSink<T, F>>(*this, std::move(predicate));
}

template<class T>
template<class S, class F>
Observable<S> Observable<T>::scan(S seed, F accumulator) const
{
    return detail::lift<S, detail::ScanSink<T, S, F>>(*this, std::move(seed), std::move(accumulator));
}

template<class T>
Observable<T> Observable<T>::distinctUntilChanged() const
{
    return distinctUntilChanged(std::equal_to<T>());
}

template<class T>
template<class F>
Observable<T> Observable<T>::distinctUntilChanged(F equal) const
{
    return detail::lift<T, detail::DistinctSink<T, F>>(*this, std::move(equal));
}

template<class T>
Observable<T> Observable<T>::startWith(T value) const
{
    return just(std::move(value)).concat(*this);
}

template<class T>
Observable<T> Observable<T>::ignoreElements() const
{
    return detail::lift<T, detail::IgnoreElementsSink<T>>(*this);
}

template<class T>
Observable<T> Observable<T>::doOn(DoHandlers<T> handlers) const
{
    auto shared = std::make_shared<const DoHandlers<T>>(std::move(handlers));
    return detail::makeObservable<T>([source = *this, shared](const ObserverPtr<T>& observer, const CompositeDisposable& lifetime) {
        if (shared->onSubscribe)
            shared->onSubscribe();
        // Registered before the source is subscribed, so it is already in place if the source
        // emits or ends during subscribeWithin.
        if (shared->onDispose)
            lifetime.insert(Disposable::create(shared->onDispose));
        source.subscribeWithin(std::make_shared<detail::DoSink<T>>(observer, shared), lifetime);
    });
}

template<class T>
Observable<Event<T>> Observable<T>::materialize() const
{
    return detail::lift<Event<T>, detail::MaterializeSink<T>>(*this);
}

template<class T>
auto Observable<T>::dematerialize() const
    requires IsEvent<T>::value
{
    using U = typename T::Element;
    return detail::lift<U, detail::DematerializeSink<U>>(*this);
}

} // namespace velora::rx
