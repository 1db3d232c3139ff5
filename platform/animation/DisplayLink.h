#pragma once

#include "rx/Disposable.h"

#include <chrono>
#include <functional>

namespace velora::animation {

// Calls back once per frame on the main thread with the seconds since the previous frame (or
// since start for the first), read on the animation clock, so tests run it on virtual time.
class DisplayLink {
public:
    using Callback = std::function<void(double dt)>;

    // Frames fall at `framesPerSecond`, the engine's frame interval when 0.
    explicit DisplayLink(Callback callback, double framesPerSecond = 0);
    ~DisplayLink();
    DisplayLink(const DisplayLink&) = delete;
    DisplayLink& operator=(const DisplayLink&) = delete;

    void start();
    void stop();
    bool isRunning() const { return running_; }

private:
    Callback callback_;
    std::chrono::steady_clock::duration interval_;
    std::chrono::steady_clock::time_point last_;
    bool running_ = false;
    rx::Disposable ticks_;
};

} // namespace velora::animation
