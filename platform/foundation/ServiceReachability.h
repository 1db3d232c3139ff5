#pragma once

#include "Reachability.h"
#include "rx/Scheduler.h"

#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>

namespace velora {

// Whether one catalogue service can be reached. A service over plain http on this computer is
// reached without any network: it counts as reachable exactly while this user's own listener
// holds its port and connections to it can be made, whatever the system network says. Nobody
// listening is a service not running (stopped, or not started yet), and another user's listener
// is not this user's service: nothing is sent there, and the reason says which. With this user's
// listener there, the loopback link down, or a connection to it that could be neither made nor
// refused (HttpClient's `unconnected`), makes it unreachable too; the latter until a connection
// to it is made again (a probe at each recheck) or it answers. Each such finding is said on the
// console once. A service elsewhere follows the system network.
//
// The port is asked at the start, at each change of the network, whenever a call to it is
// refused, cannot connect, or is answered while the service counts as unreachable, and, while it
// cannot be reached, when its address file changes (the run command records there the address of
// the service it starts) and on a timer: `firstRecheck` after it went, then after twice the wait
// before, at most `longestRecheck`; and at each change of a network link the kernel announces.
// A listener taking the port gives no event of its own. While the service is reachable nothing
// runs on a timer and no file is watched.
class ServiceReachability final : public Reachability {
public:
    static constexpr std::chrono::seconds firstRecheck{2};
    static constexpr std::chrono::seconds longestRecheck{60};

    // `scheduler` runs the rechecks and delivers the changes: the main thread's. Build it there.
    // `addressFile`, when given, is watched while the service cannot be reached.
    ServiceReachability(std::shared_ptr<Reachability> network, QUrl service, rx::SchedulerPtr scheduler,
                        QString addressFile = {});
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
