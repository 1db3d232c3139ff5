#pragma once

#include "rx/Scheduler.h"

#include <QHash>
#include <QString>
#include <chrono>

namespace velora::catalogue {

// Slows repeated failures of one key (an account name, a peer): the first few are free, then
// each failure makes the key wait twice as long as the one before, up to a cap. A key's
// failures are forgotten a while after its last one, or at once on a success. Time is the main
// scheduler's clock.
class FailureThrottle {
public:
    explicit FailureThrottle(int freeFailures = 3) : freeFailures_(freeFailures) {}

    static constexpr std::chrono::seconds firstWait{1};
    static constexpr std::chrono::seconds longestWait{300};
    static constexpr std::chrono::seconds memory{900};
    // Keys remembered at most; those with the fewest failures go first.
    static constexpr qsizetype capacity = 10000;

    // How long `key` must wait before it may try again; zero when it may now.
    std::chrono::seconds wait(const QString& key) const;
    void failed(const QString& key);
    void succeeded(const QString& key);

private:
    struct Record {
        int failures = 0;
        rx::TimePoint last;
        rx::TimePoint until;
    };
    void makeRoom(rx::TimePoint now);

    int freeFailures_;
    QHash<QString, Record> records_;
};

// Bounds what everyone together does to a rate (failed sign-ins, sign-ups): `burst` may come at
// once, then one each `interval`. A wait is never longer than one interval, so counting now and
// then holds no one else off for long; only what is counted costs. Time is the main scheduler's clock.
class FailureRate {
public:
    FailureRate(int burst, rx::Duration interval) : burst_(burst), interval_(interval) {}

    // How long everyone must wait before the next try; zero when one may be made now.
    std::chrono::seconds wait() const;
    void failed();

private:
    int burst_;
    rx::Duration interval_;
    // When the whole burst is back.
    rx::TimePoint full_;
};

} // namespace velora::catalogue
