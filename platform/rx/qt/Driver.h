#pragma once

#include "rx/Observable.h"
#include "rx/Schedulers.h"

namespace velora::rx {

// A stream for the user interface: never fails (a fixed fallback value replaces an error and
// ends it), delivers on the main thread, and shares one subscription among its subscribers,
// handing the latest element to each new one while connected.
template<class T>
class Driver {
public:
    Driver(const Observable<T>& source, T onErrorJustReturn)
        : stream_(source.catchErrorJustReturn(std::move(onErrorJustReturn)).observeOn(Schedulers::main()).share(1))
    {
    }

    Observable<T> asObservable() const { return stream_; }
    Disposable drive(const AnyObserver<T>& observer) const { return stream_.subscribe(observer); }
    Disposable drive(std::function<void(const T&)> onNext) const { return stream_.subscribe(std::move(onNext)); }

private:
    Observable<T> stream_;
};

template<class T>
Driver<T> asDriver(const Observable<T>& source, T onErrorJustReturn)
{
    return Driver<T>(source, std::move(onErrorJustReturn));
}

} // namespace velora::rx
