/*
 * Wraps an observer of some concrete type, or a plain function, in one copyable handle that
 * forwards events to it. A function is first placed in the private Handlers observer, so
 * forwarding takes the same path through observer_ either way.
 */
#pragma once

#include "rx/Observer.h"

#include <concepts>
#include <functional>

namespace velora::rx {

// A type-erased observer handle; copies feed the same observer.
template<class T>
class AnyObserver {
public:
    // Not explicit, so a shared pointer to a class derived from Observer<T> converts where an
    // AnyObserver is expected. The constraint keeps pointers to unrelated types out of overload
    // resolution.
    template<class O>
        requires std::derived_from<O, Observer<T>>
    AnyObserver(std::shared_ptr<O> observer) : observer_(std::move(observer)) {}

    // Calls `nextHandler` with every element; errors and completion are dropped.
    explicit AnyObserver(std::function<void(const T&)> nextHandler)
        : observer_(std::make_shared<Handlers>(std::move(nextHandler), nullptr))
    {
    }

    // Hands every event, terminal ones included, to `eventHandler`.
    static AnyObserver withEventHandler(std::function<void(const Event<T>&)> eventHandler)
    {
        return AnyObserver(std::make_shared<Handlers>(nullptr, std::move(eventHandler)));
    }

    void onNext(const T& value) const { observer_->onNext(value); }
    void onError(std::exception_ptr error) const { observer_->onError(std::move(error)); }
    void onCompleted() const { observer_->onCompleted(); }
    void on(const Event<T>& event) const { observer_->on(event); }

    const ObserverPtr<T>& observer() const { return observer_; }

private:
    // Built with one of the two functions and nullptr for the other; which one is set decides how
    // the events are delivered.
    struct Handlers final : Observer<T> {
        Handlers(std::function<void(const T&)> next, std::function<void(const Event<T>&)> events)
            : next(std::move(next)), events(std::move(events)) {}
        void onNext(const T& value) override
        {
            // Without a next function the observer came from withEventHandler, so the value is
            // wrapped as an Event first.
            if (next)
                next(value);
            else
                events(Event<T>::next(value));
        }
        void onError(std::exception_ptr error) override
        {
            // This test is what drops errors for an observer with only a next function; calling
            // the empty std::function would throw std::bad_function_call.
            if (events)
                events(Event<T>::error(std::move(error)));
        }
        void onCompleted() override
        {
            if (events)
                events(Event<T>::completed());
        }
        std::function<void(const T&)> next;
        std::function<void(const Event<T>&)> events;
    };

    ObserverPtr<T> observer_;
};

} // namespace velora::rx
