#pragma once

#include <QImage>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace velora::bench {

// Seconds on the monotonic clock, the one the watcher stamps with.
double monotonicSeconds();

// Watches the X11 root on a connection and thread of its own: when _XROOTPMAP_ID first names a
// pixmap showing each of the pictures (screen-sized), sampled at a few points away from the edges.
class RootWatcher {
public:
    explicit RootWatcher(std::vector<QImage> pictures);
    ~RootWatcher();
    RootWatcher(const RootWatcher&) = delete;
    RootWatcher& operator=(const RootWatcher&) = delete;

    // Forgets every sighting.
    void reset();
    // When picture `index` was first seen since the last reset, in monotonicSeconds().
    std::optional<double> seen(int index) const;
    // The first sighting of any picture since the last reset: when, and which.
    std::optional<std::pair<double, int>> seenAny() const;

private:
    void run();

    std::vector<QImage> pictures_;
    mutable std::mutex mutex_;
    std::vector<std::optional<double>> seen_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace velora::bench
