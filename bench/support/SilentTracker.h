#pragma once

#include "Analytics/TrackerServiceProtocol.h"

namespace velora::bench {

// Stands where the program has its analytics tracker: every event is dropped, so a benchmark
// goes through the same sends without timing a network or a growing record.
class SilentTracker final : public TrackerServiceProtocol {
public:
    void send(const TrackerService::Event&) noexcept override {}
};

} // namespace velora::bench
