/*
 * Turns periodic ticks on the main scheduler into a callback with the measured time between them.
 */
#include "DisplayLink.h"

#include "animation/Engine.h"
#include "dispatch/Clock.h"
#include "rx/Schedulers.h"

namespace velora::animation {

// A rate of 50 gives 20 ms; zero or a negative rate takes frameInterval.
DisplayLink::DisplayLink(Callback callback, double framesPerSecond)
    : callback_(std::move(callback)),
      interval_(framesPerSecond > 0 ? std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                          std::chrono::duration<double>(1.0 / framesPerSecond))
                                    : std::chrono::steady_clock::duration(frameInterval))
{
}

DisplayLink::~DisplayLink()
{
    ticks_.dispose();
}

void DisplayLink::start()
{
    if (running_)
        return;
    running_ = true;
    // Set at each start, so a pause after stop() is not counted.
    last_ = dispatch::Clock::now();
    ticks_ = rx::schedulePeriodic(rx::Schedulers::main(), interval_, interval_, [this] {
        const auto now = dispatch::Clock::now();
        const double dt = std::chrono::duration<double>(now - last_).count();
        // Moved before the callback, so the callback's own time counts towards the next frame.
        last_ = now;
        callback_(dt);
    });
}

void DisplayLink::stop()
{
    running_ = false;
    ticks_.dispose();
}

} // namespace velora::animation
