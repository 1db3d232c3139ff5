#pragma once

#include "rx/Scheduler.h"

#include <QHash>
#include <chrono>

namespace velora::catalogue {

// Slows repeated failures of one user (whose process made the connection): the first few are
// free, then each failure makes the user wait twice as long as the one before, up to a cap. A
// user's failures are forgotten a while after its last one; a success clears none, so a user
// that signs into an account of its own gains no guesses by it. Time is the main scheduler's clock.
class FailureThrottle {
public:
    explicit FailureThrottle(int freeFailures = 3) : freeFailures_(freeFailures) {}

    static constexpr std::chrono::seconds firstWait{1};
    static constexpr std::chrono::seconds longestWait{300};
    static constexpr std::chrono::seconds memory{900};
    // Users remembered at most; those with the fewest failures go first.
    static constexpr qsizetype capacity = 10000;

    // How long `user` must wait before it may try again; zero when it may now. Tries under way
    // count as failures until they end, so that beyond the free failures one runs at a time and
    // tries begun together gain nothing.
    std::chrono::seconds wait(uint user) const;
    // A try whose outcome is known at once.
    void failed(uint user);
    // A try whose outcome comes later, and its end.
    void begin(uint user);
    void end(uint user, bool failed);

private:
    struct Record {
        int failures = 0;
        int underWay = 0;
        rx::TimePoint last;
        rx::TimePoint until;
    };
    Record& recordOf(uint user, rx::TimePoint now);
    void makeRoom(rx::TimePoint now);

    int freeFailures_;
    QHash<uint, Record> records_;
};

} // namespace velora::catalogue
