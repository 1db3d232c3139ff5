#pragma once

#include "rx/BehaviorSubject.h"
#include "rx/detail/Relay.h"

namespace velora::rx {

// A behaviour subject that only ever carries elements: a current value that never ends.
template<class T>
class BehaviorRelay : public detail::Relay<T, BehaviorSubject<T>> {
public:
    explicit BehaviorRelay(T initial) : detail::Relay<T, BehaviorSubject<T>>(std::move(initial)) {}

    T value() const { return this->subject_.value(); }
};

} // namespace velora::rx
