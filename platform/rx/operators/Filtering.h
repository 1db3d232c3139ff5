/*
 * Implements the operators that let through only part of a stream, by count, by predicate or until
 * another stream fires. The count and predicate operators lift a sink onto the source, and the
 * sink keeps its own counter or predicate and ends the output itself when its limit is reached.
 * takeUntil instead joins two subscriptions in one SerializedObserver, since trigger and source
 * may fire on different threads.
 */
#pragma once

#include "rx/ObservableType.h"
#include "rx/detail/SerializedObserver.h"
#include "rx/detail/Sink.h"

namespace velora::rx {

namespace detail {

template<class T>
class SkipSink final : public Sink<T, T> {
public:
    SkipSink(ObserverPtr<T> down, std::size_t count) : Sink<T, T>(std::move(down)), remaining_(count) {}
    void onNext(const T& value) override
    {
        // With a count of 2 and elements a, b, c, the counter goes 2, 1, 0 and c is the first one
        // forwarded.
        if (remaining_ > 0)
            --remaining_;
        else
            this->forwardNext(value);
    }

private:
    std::size_t remaining_;
};

template<class T>
class TakeSink final : public Sink<T, T> {
public:
    TakeSink(ObserverPtr<T> down, std::size_t count) : Sink<T, T>(std::move(down)), remaining_(count) {}
    void onNext(const T& value) override
    {
        if (remaining_ == 0)
            return;
        // Lowered before forwarding, so an element that arrives from within forwardNext already
        // sees the reduced count.
        --remaining_;
        this->forwardNext(value);
        // Completion follows the last allowed element directly, without waiting for the source to
        // send another one.
        if (remaining_ == 0)
            this->forwardCompleted();
    }

private:
    std::size_t remaining_;
};

template<class T, class F>
class TakeWhileSink final : public Sink<T, T> {
public:
    TakeWhileSink(ObserverPtr<T> down, F predicate) : Sink<T, T>(std::move(down)), predicate_(std::move(predicate)) {}
    void onNext(const T& value) override
    {
        // An empty result means the predicate gave no answer, so there is nothing to forward;
        // otherwise *keep holds the answer.
        auto keep = this->attempt([&] { return bool(predicate_(value)); });
        if (!keep)
            return;
        if (*keep)
            this->forwardNext(value);
        else
            this->forwardCompleted();
    }

private:
    F predicate_;
};

// The trigger of takeUntil: its first element completes the output.
template<class U, class T>
class UntilObserver final : public Observer<U> {
public:
    explicit UntilObserver(std::shared_ptr<SerializedObserver<T>> out) : out_(std::move(out)) {}
    void onNext(const U&) override { out_->onCompleted(); }
    void onError(std::exception_ptr error) override { out_->onError(std::move(error)); }
    // A trigger that completes without an element leaves the source running.
    void onCompleted() override {}

private:
    std::shared_ptr<SerializedObserver<T>> out_;
};

} // namespace detail

template<class T>
Observable<T> Observable<T>::skip(std::size_t count) const
{
    return detail::lift<T, detail::SkipSink<T>>(*this, count);
}

template<class T>
Observable<T> Observable<T>::take(std::size_t count) const
{
    // TakeSink completes only after forwarding an element, so with a count of 0 it would never
    // complete by itself.
    if (count == 0)
        return empty();
    return detail::lift<T, detail::TakeSink<T>>(*this, count);
}

template<class T>
template<class F>
Observable<T> Observable<T>::takeWhile(F predicate) const
{
    return detail::lift<T, detail::TakeWhileSink<T, F>>(*this, std::move(predicate));
}

template<class T>
template<class U>
Observable<T> Observable<T>::takeUntil(const Observable<U>& other) const
{
    return detail::makeObservable<T>([source = *this, other](const ObserverPtr<T>& observer, const CompositeDisposable& lifetime) {
        auto out = std::make_shared<detail::SerializedObserver<T>>(observer);
        // The trigger is subscribed first. If it fires during that call, out is already stopped
        // and the source is never subscribed.
        other.subscribeWithin(std::make_shared<detail::UntilObserver<U, T>>(out), lifetime);
        if (!out->isStopped())
            source.subscribeWithin(out, lifetime);
    });
}

} // namespace velora::rx
