#pragma once

#include "player/SleepEventSource.h"
#include "player/SleepMonitorProtocol.h"
#include "rx/ReplaySubject.h"
#include "rx/Unit.h"

#include <memory>
#include <vector>

namespace velora {

// Merges the system's sleep and wake reports into one stream. All subscribers share one
// observation of the sources, made while at least one is subscribed; a subscriber that comes
// after all had left starts a fresh one. The stream completes when the monitor is destroyed.
class SleepMonitor final : public SleepMonitorProtocol {
public:
    // System sleep from logind, screen power from the desktop, the freedesktop screen saver.
    SleepMonitor();
    explicit SleepMonitor(const std::vector<std::shared_ptr<SleepEventSource>>& sources);
    ~SleepMonitor() override;
    SleepMonitor(const SleepMonitor&) = delete;
    SleepMonitor& operator=(const SleepMonitor&) = delete;

    rx::Observable<bool> isSleep() const override { return isSleep_; }

private:
    // Replays, so that a stream subscribed after the monitor is gone ends at once.
    rx::ReplaySubject<rx::Unit> deallocated_{1};
    rx::Observable<bool> isSleep_;
};

} // namespace velora
