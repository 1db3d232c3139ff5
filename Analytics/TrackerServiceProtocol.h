#pragma once

#include "Analytics/TrackerService.h"

namespace velora {

// The analytics sink. Callable from any thread; returns at once and never reports a failure.
class TrackerServiceProtocol {
public:
    virtual ~TrackerServiceProtocol() = default;
    virtual void send(const TrackerService::Event& event) noexcept = 0;
};

} // namespace velora
