#pragma once

#include "foundation/NotificationCenter.h"
#include "player/ScreenMonitorProtocol.h"
#include "rx/ReplaySubject.h"
#include "rx/DisposeBag.h"
#include "rx/Unit.h"

#include <mutex>

namespace velora {

// Follows the application's screen-parameters notification, which the kit's Application posts
// once for each burst of Qt screen signals (added, removed, primary changed, geometry changed).
// Subscribers share one observation, made while at least one is subscribed; the stream ends
// when the monitor is destroyed. Main thread only, like the screens it reads.
class ScreenMonitor final : public ScreenMonitorProtocol {
public:
    explicit ScreenMonitor(const NotificationCenter& center = NotificationCenter::defaultCenter());
    ~ScreenMonitor() override;
    ScreenMonitor(const ScreenMonitor&) = delete;
    ScreenMonitor& operator=(const ScreenMonitor&) = delete;

    QList<desktop::Screen> screens() const override;
    rx::Observable<QList<desktop::Screen>> screensChanges() const override { return screensChanges_; }
    QList<ScreenSnapshot> snapshot() const override;

private:
    // Replays, so that a stream subscribed after the monitor is gone ends at once.
    rx::ReplaySubject<rx::Unit> deallocated_{1};
    rx::Observable<QList<desktop::Screen>> screensChanges_;
    mutable std::mutex snapshotMutex_;
    QList<ScreenSnapshot> snapshot_;
    rx::DisposeBag bag_;

    void takeSnapshot(const QList<desktop::Screen>& screens);
};

} // namespace velora
