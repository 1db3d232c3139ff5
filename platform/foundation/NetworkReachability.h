#pragma once

#include "Reachability.h"

#include <memory>

namespace velora {

// Reachability from the system's network information backend. Without a backend (no
// NetworkManager, a container) nothing can be known, and the network counts as reachable so
// that nothing waits for a change that never comes. Over GLib's monitor every later change is
// reported too, not only the state at the start. Build it on the main thread.
class NetworkReachability final : public Reachability {
public:
    NetworkReachability();
    ~NetworkReachability() override;

    bool isReachable() const override;
    rx::Observable<bool> changes() const override;

private:
    class Monitor;
    std::shared_ptr<Monitor> monitor_;
};

} // namespace velora
