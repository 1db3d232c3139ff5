#pragma once

#include "rx/AnyObserver.h"
#include "rx/Observable.h"

#include <functional>
#include <utility>

namespace velora::rx::detail {

// What every relay shares: a subject fed only with elements, so the relay never ends.
template<class T, class Subject>
class Relay {
public:
    void accept(const T& value) const { subject_.onNext(value); }

    Observable<T> asObservable() const { return subject_.asObservable(); }
    // Feeds elements in; errors and completion sent to it are dropped.
    AnyObserver<T> asObserver() const
    {
        return AnyObserver<T>(std::function<void(const T&)>([subject = subject_](const T& value) { subject.onNext(value); }));
    }
    operator AnyObserver<T>() const { return asObserver(); }

protected:
    template<class... Args>
    explicit Relay(Args&&... args) : subject_(std::forward<Args>(args)...) {}

    Subject subject_;
};

} // namespace velora::rx::detail
