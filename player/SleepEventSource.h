#pragma once

#include "rx/Observable.h"

namespace velora {

// One kind of sleep the system reports (the computer, its screens, the screen saver): true when
// it begins, false when it ends. Nothing on subscription; delivered on the thread the system
// reports on.
class SleepEventSource {
public:
    virtual ~SleepEventSource() = default;
    virtual rx::Observable<bool> sleeps() const = 0;
};

} // namespace velora
