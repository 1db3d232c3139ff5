#pragma once

#include "rx/Disposable.h"

#include <chrono>
#include <functional>
#include <memory>

namespace velora::rx {

using TimePoint = std::chrono::steady_clock::time_point;
using Duration = std::chrono::steady_clock::duration;
using Action = std::function<void()>;

// Runs work now or soon, on some thread; enough for observeOn and subscribeOn.
class ImmediateSchedulerType {
public:
    virtual ~ImmediateSchedulerType() = default;
    // The returned disposable cancels the action if it has not started.
    virtual Disposable schedule(Action action) = 0;
};

// A scheduler with a clock, for everything timed.
class Scheduler : public ImmediateSchedulerType {
public:
    virtual TimePoint now() const = 0;
    virtual Disposable scheduleAfter(Duration delay, Action action) = 0;
};

using ImmediateSchedulerPtr = std::shared_ptr<ImmediateSchedulerType>;
using SchedulerPtr = std::shared_ptr<Scheduler>;

// Runs `action` after `initialDelay`, then every `period`; each tick is placed from the first
// one, so ticks don't drift by the time the actions take.
Disposable schedulePeriodic(SchedulerPtr scheduler, Duration initialDelay, Duration period, Action action);

} // namespace velora::rx
