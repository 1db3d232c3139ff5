#pragma once

#include "rx/PublishSubject.h"

namespace velora::rx {

// A publish subject that only ever carries elements: it never ends.
template<class T>
class PublishRelay {
public:
    void accept(const T& value) const { subject_.onNext(value); }

    Observable<T> asObservable() const { return subject_.asObservable(); }
    // Feeds elements in; errors and completion sent to it are dropped.
    AnyObserver<T> asObserver() const
    {
        return AnyObserver<T>(std::function<void(const T&)>([subject = subject_](const T& value) { subject.onNext(value); }));
    }
    operator AnyObserver<T>() const { return asObserver(); }

private:
    PublishSubject<T> subject_;
};

} // namespace velora::rx
