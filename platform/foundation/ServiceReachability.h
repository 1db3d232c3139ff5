#pragma once

#include "Reachability.h"
#include "rx/Scheduler.h"

#include <QUrl>
#include <chrono>
#include <memory>

namespace velora {

// Whether one catalogue service can be reached. A service over plain http on this computer is
// reached without any network: it counts as reachable exactly while this user's own listener
// holds its port, whatever the system network says. Nobody listening is a service not running
// (stopped, or not started yet), and another user's listener is not this user's service: nothing
// is sent there, and the reason says which. A service elsewhere follows the system network.
//
// The port is asked at the start, at each change of the network, when a call to it is refused or
// its connection fails, and, while such a service cannot be reached, every `recheckInterval`: a
// listener taking the port gives no event, and its arrival is to be told with no request to find
// it out. While the service is reachable nothing runs on a timer.
class ServiceReachability final : public Reachability {
public:
    static constexpr std::chrono::seconds recheckInterval{2};

    // `scheduler` runs the rechecks and delivers the changes: the main thread's. Build it there.
    ServiceReachability(std::shared_ptr<Reachability> network, QUrl service, rx::SchedulerPtr scheduler);
    ~ServiceReachability() override;

    bool isReachable() const override;
    void startNotifier() override;
    rx::Observable<bool> changes() const override;
    UnreachableReason reason() const override;
    rx::Observable<UnreachableReason> reasonChanges() const override;

private:
    class State;
    std::unique_ptr<State> state_;
};

} // namespace velora
