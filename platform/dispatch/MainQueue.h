#pragma once

#include "dispatch/Clock.h"

#include <functional>
#include <memory>

namespace velora::dispatch {

// The Qt GUI thread's event loop; needs the QCoreApplication to exist. Once it has ended, work
// posted to it is dropped.
struct MainQueue {
    // Always posts, even from the main thread.
    static void async(std::function<void()> work);
    class Timer;
    // Real time, on a single-shot timer of the main thread.
    static Timer asyncAfter(Clock::duration delay, std::function<void()> work);
    static bool isMainThread();
};

// Work waiting on a timer of the main queue. Cancelling drops the work and stops its timer, so
// the loop does not wake for it; from any thread (from another, the stop is posted to the main
// thread), and again or after the work ran to no effect.
class MainQueue::Timer {
public:
    void cancel() const;

private:
    friend struct MainQueue;
    struct State;
    explicit Timer(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

} // namespace velora::dispatch
