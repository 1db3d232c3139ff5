#pragma once

#include "rx/Observable.h"
#include "rx/PublishSubject.h"

#include <utility>

namespace velora {

// A stream and the observer that feeds it; values sent before anyone subscribes are lost.
template<class E>
std::pair<rx::Observable<E>, rx::AnyObserver<E>> pipe()
{
    rx::PublishSubject<E> subject;
    return {subject.asObservable(), subject.asObserver()};
}

// Nothing while `source` runs, then what `next` emits once it completed; an error of `source`
// ends the result and `next` is never subscribed.
template<class T, class U>
rx::Observable<U> then(const rx::Observable<T>& source, const rx::Observable<U>& next)
{
    return source.flatMap([](const T&) { return rx::Observable<U>::empty(); }).concat(next);
}

// then() with a stream of the one value.
template<class T, class U>
rx::Observable<U> thenValue(const rx::Observable<T>& source, U value)
{
    return then(source, rx::Observable<U>::just(std::move(value)));
}

} // namespace velora
