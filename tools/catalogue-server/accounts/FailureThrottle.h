#pragma once

#include "rx/Scheduler.h"

#include <chrono>

namespace velora::catalogue {

// Slows repeated failures: the first few are free, then each failure waits twice as long as the
// one before, up to a cap. Failures are forgotten a while after the last one; a success clears
// none, so signing into an account of one's own gains no guesses. Time is the main scheduler's clock.
class FailureThrottle {
public:
    explicit FailureThrottle(int freeFailures = 3) : freeFailures_(freeFailures) {}

    static constexpr std::chrono::seconds firstWait{1};
    static constexpr std::chrono::seconds longestWait{300};
    static constexpr std::chrono::seconds memory{900};

    // How long to wait before trying again; zero when a try may come now. Tries under way count
    // as failures until they end, so that beyond the free failures one runs at a time and tries
    // begun together gain nothing.
    std::chrono::seconds wait() const;
    // A try whose outcome is known at once.
    void failed();
    // A try whose outcome comes later, and its end.
    void begin();
    void end(bool failed);

private:
    void forgetOld(rx::TimePoint now);

    int freeFailures_;
    int failures_ = 0;
    int underWay_ = 0;
    rx::TimePoint last_;
    rx::TimePoint until_;
};

} // namespace velora::catalogue
