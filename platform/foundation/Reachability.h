#pragma once

#include "rx/Observable.h"

namespace velora {

// Why something cannot be reached: what a person is told. A service over plain http on this
// computer is reached through its port's listener and this computer's loopback link alone, so
// the system network is never its reason: its listener is missing or another user's, the link
// is down, or its listener is this user's and still no connection to it can be made.
enum class UnreachableReason { noNetwork, serviceNotRunning, serviceOfAnotherUser, linkDown, serviceCannotConnect };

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
    // Why it cannot be reached; told only while isReachable() is false.
    virtual UnreachableReason reason() const { return UnreachableReason::noNetwork; }
    // Every change of reason(), also one while it stays unreachable; nothing on subscription.
    // Delivered on the main thread, before the change of isReachable() it comes with.
    virtual rx::Observable<UnreachableReason> reasonChanges() const { return rx::Observable<UnreachableReason>::never(); }
};

} // namespace velora
