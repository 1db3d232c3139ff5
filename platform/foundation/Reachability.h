#pragma once

#include "rx/Observable.h"

namespace velora {

// Whether the network can be reached now, and each change of it.
class Reachability {
public:
    virtual ~Reachability() = default;
    virtual bool isReachable() const = 0;
    // Every change of isReachable(); nothing on subscription. Delivered on the main thread.
    virtual rx::Observable<bool> changes() const = 0;
};

} // namespace velora
