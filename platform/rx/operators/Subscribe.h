/*
 * Starts a stream for an end consumer, given either an observer or three callbacks. Both forms
 * wrap the consumer in a SafeObserver, hand one lifetime to that observer and to the source, and
 * return it so the caller can dispose it.
 */
#pragma once

#include "rx/ObservableType.h"
#include "rx/detail/SafeObserver.h"

namespace velora::rx {

template<class T>
Disposable Observable<T>::subscribe(const AnyObserver<T>& observer) const
{
    CompositeDisposable lifetime;
    using Safe = detail::SafeObserver<T, detail::ObserverTarget<T>>;
    // A synchronous source delivers its events inside this call, before the caller has the
    // Disposable in hand.
    source_->subscribe(std::make_shared<Safe>(detail::ObserverTarget<T>{observer.observer()}, lifetime), lifetime);
    return lifetime;
}

template<class T>
Disposable Observable<T>::subscribe(std::function<void(const T&)> onNext,
                                    std::function<void(std::exception_ptr)> onError,
                                    std::function<void()> onCompleted) const
{
    CompositeDisposable lifetime;
    using Safe = detail::SafeObserver<T, detail::CallbackTarget<T>>;
    detail::CallbackTarget<T> target{std::move(onNext), std::move(onError), std::move(onCompleted)};
    source_->subscribe(std::make_shared<Safe>(std::move(target), lifetime), lifetime);
    return lifetime;
}

} // namespace velora::rx
