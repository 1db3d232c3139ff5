#pragma once

#include "dispatch/Clock.h"

#include <functional>

namespace velora::dispatch {

// The Qt GUI thread's event loop; needs the QCoreApplication to exist. Once it has ended, work
// posted to it is dropped.
struct MainQueue {
    // Always posts, even from the main thread.
    static void async(std::function<void()> work);
    // Real time, on a single-shot timer of the main thread.
    static void asyncAfter(Clock::duration delay, std::function<void()> work);
    static bool isMainThread();
};

} // namespace velora::dispatch
