#pragma once

#include <chrono>
#include <functional>

namespace velora::dispatch {

// The clock every timed piece reads; tests point it at the rx TestScheduler's virtual time.
// Both members may be called from any thread.
struct Clock {
    using time_point = std::chrono::steady_clock::time_point;
    using duration = std::chrono::steady_clock::duration;

    // The real steady clock unless a source is set.
    static time_point now();
    // An empty function restores real time.
    static void setSource(std::function<time_point()> source);
};

} // namespace velora::dispatch
