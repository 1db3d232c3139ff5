/*
 * Appends events to a list under a mutex, in the order the senders get the lock.
 */
#pragma once

#include "Analytics/TrackerServiceProtocol.h"

#include <mutex>
#include <vector>

namespace velora::test {

// Records every event sent, from any thread.
class FakeTrackerService final : public TrackerServiceProtocol {
public:
    void send(const TrackerService::Event& event) noexcept override
    {
        const std::lock_guard lock(mutex_);
        events_.push_back(event);
    }

    // Returns a copy, so the caller can walk it while other threads keep sending.
    std::vector<TrackerService::Event> events() const
    {
        const std::lock_guard lock(mutex_);
        return events_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<TrackerService::Event> events_;
};

} // namespace velora::test
