#pragma once

#include "rx/Observable.h"

namespace velora {

// Whether the computer is going to sleep, its screens are asleep or the screen saver runs.
class SleepMonitorProtocol {
public:
    virtual ~SleepMonitorProtocol() = default;

    // True when any of them begins, false when one ends; never the same value twice in a row,
    // and nothing on subscription.
    virtual rx::Observable<bool> isSleep() const = 0;
};

} // namespace velora
