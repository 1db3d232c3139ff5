#pragma once

#include "rx/Observable.h"

namespace velora {

// Whether the network can be reached now, and each change of it.
class Reachability {
public:
    virtual ~Reachability() = default;
    virtual bool isReachable() const = 0;
    // Starts reporting changes; may throw. A monitor that reports from its construction on, as
    // the system's does, has nothing to start.
    virtual void startNotifier() {}
    // Every change of isReachable(); nothing on subscription. Delivered on the main thread.
    virtual rx::Observable<bool> changes() const = 0;
};

} // namespace velora
