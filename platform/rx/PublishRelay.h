#pragma once

#include "rx/PublishSubject.h"
#include "rx/detail/Relay.h"

namespace velora::rx {

// A publish subject that only ever carries elements: it never ends.
template<class T>
class PublishRelay : public detail::Relay<T, PublishSubject<T>> {
public:
    PublishRelay() = default;
};

} // namespace velora::rx
