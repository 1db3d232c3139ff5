#pragma once

#include "Catalogue.h"

#include "rx/Disposable.h"
#include "rx/Scheduler.h"

#include <chrono>
#include <deque>
#include <functional>

namespace velora::catalogue::detail {

// Changes to the accounts that another program's lock holds up wait here, in the order they came,
// while the serving thread answers everything else: each is tried again every `retry` until it is
// made, or answered as not kept once AccountStore::busyWaitMs have passed since it came (said
// once on the console). A change that comes while others wait queues behind them.
class WaitingChanges {
public:
    static constexpr std::chrono::milliseconds retry{10};

    explicit WaitingChanges(Catalogue& catalogue);
    ~WaitingChanges();
    WaitingChanges(const WaitingChanges&) = delete;
    WaitingChanges& operator=(const WaitingChanges&) = delete;

    // Makes the change `attempt` makes, now or once the lock is let go; `answer` gets what became
    // of it, never Change::locked.
    void run(std::function<Catalogue::Change()> attempt, std::function<void(Catalogue::Change)> answer);
    // Changes waiting, their answers still to come.
    bool pending() const { return !waiting_.empty(); }

private:
    struct Waiting {
        std::function<Catalogue::Change()> attempt;
        std::function<void(Catalogue::Change)> answer;
        rx::TimePoint due;
    };
    void tryWaiting();

    Catalogue& catalogue_;
    rx::SchedulerPtr scheduler_;
    std::deque<Waiting> waiting_;
    rx::Disposable retry_;
};

} // namespace velora::catalogue::detail
