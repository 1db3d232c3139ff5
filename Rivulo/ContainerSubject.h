#pragma once

#include "rx/BehaviorSubject.h"
#include "rx/Observable.h"

#include <optional>

namespace velora {

// A subject over an optional current value that emits only present values: a new subscriber
// gets the latest present value at once, if there is one, then every later one. Errors and
// completion sent into it are ignored, so it keeps accepting values; only dispose() ends it.
// A handle: copies share one subject.
template<class T>
class ContainerSubject {
public:
    explicit ContainerSubject(std::optional<T> value = std::nullopt)
        : behaviourSubject_(std::move(value))
        , proxy_(behaviourSubject_.asObservable()
                     .filter([](const std::optional<T>& element) { return element.has_value(); })
                     .map([](const std::optional<T>& element) { return *element; })
                     .share(1))
    {
    }

    void onNext(const T& value) const { behaviourSubject_.onNext(value); }
    void onError(std::exception_ptr) const {}
    void onCompleted() const {}
    void on(const rx::Event<T>& event) const
    {
        if (event.isNext())
            onNext(event.element());
    }

    rx::Disposable subscribe(const rx::AnyObserver<T>& observer) const { return proxy_.subscribe(observer); }

    rx::Observable<T> asObservable() const { return proxy_; }
    rx::AnyObserver<T> asObserver() const
    {
        return rx::AnyObserver<T>(std::function<void(const T&)>([subject = behaviourSubject_](const T& value) {
            subject.onNext(value);
        }));
    }
    operator rx::AnyObserver<T>() const { return asObserver(); }

    // Completes every subscriber, then releases them; nothing is delivered afterwards.
    void dispose() const
    {
        behaviourSubject_.onCompleted();
        behaviourSubject_.dispose();
    }
    rx::Disposable asDisposable() const
    {
        return rx::Disposable::create([self = *this] { self.dispose(); });
    }

private:
    rx::BehaviorSubject<std::optional<T>> behaviourSubject_;
    rx::Observable<T> proxy_;
};

} // namespace velora
