#pragma once

#include "Reachability.h"
#include "rx/Scheduler.h"

#include <QUrl>
#include <chrono>
#include <memory>

namespace velora {

// The system network's reachability as one service sees it. Nothing is sent to plain http on
// this computer while another user's listener takes the port, so such a service counts as
// unreachable then; a port nobody listens on is a stopped service and counts as the network
// says. The port is asked again when a call to it is refused, and, while another user holds it,
// every `recheckInterval`, so its return is told with no request to find it out. While the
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
