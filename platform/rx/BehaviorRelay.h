#pragma once

#include "rx/BehaviorSubject.h"

namespace velora::rx {

// A behaviour subject that only ever carries elements: a current value that never ends.
template<class T>
class BehaviorRelay {
public:
    explicit BehaviorRelay(T initial) : subject_(std::move(initial)) {}

    T value() const { return subject_.value(); }
    void accept(const T& value) const { subject_.onNext(value); }

    Observable<T> asObservable() const { return subject_.asObservable(); }
    // Feeds elements in; errors and completion sent to it are dropped.
    AnyObserver<T> asObserver() const
    {
        return AnyObserver<T>(std::function<void(const T&)>([subject = subject_](const T& value) { subject.onNext(value); }));
    }
    operator AnyObserver<T>() const { return asObserver(); }

private:
    BehaviorSubject<T> subject_;
};

} // namespace velora::rx
