#pragma once

#include "Reachability.h"
#include "rx/Scheduler.h"

#include <QUrl>
#include <chrono>
#include <memory>

namespace velora {

// Whether one catalogue service can be reached. A service over plain http on this computer is
// reached without any network: it counts as reachable while this user's own listener holds its
// port, whatever the system network says, and as unreachable while another user's does, since
// nothing is sent there then; a port nobody listens on is a stopped service, or one not started
// yet, and counts as the network says. A service elsewhere follows the system network.
//
// The port is asked at the start, at each change of the network, when a call to it is refused,
// and, while such a service cannot be reached, every `recheckInterval`: a listener taking the
// port gives no event, and its arrival is to be told with no request to find it out. While the
// service is reachable nothing runs on a timer.
class ServiceReachability final : public Reachability {
public:
    static constexpr std::chrono::seconds recheckInterval{2};

    // `scheduler` runs the rechecks and delivers the changes: the main thread's. Build it there.
    ServiceReachability(std::shared_ptr<Reachability> network, QUrl service, rx::SchedulerPtr scheduler);
    ~ServiceReachability() override;

    bool isReachable() const override;
    void startNotifier() override;
    rx::Observable<bool> changes() const override;

private:
    class State;
    std::unique_ptr<State> state_;
};

} // namespace velora
