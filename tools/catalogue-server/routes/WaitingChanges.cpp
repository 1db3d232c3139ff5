/*
 * Tries an account change at once when nothing waits, and otherwise queues it for a timer that
 * retries from the front. The first change still locked before its due time ends the round, which
 * keeps the order of arrival.
 */
#include "WaitingChanges.h"

#include "rx/Schedulers.h"

#include <utility>

namespace velora::catalogue::detail {

WaitingChanges::WaitingChanges(Catalogue& catalogue) : catalogue_(catalogue), scheduler_(rx::Schedulers::mainAsync()) {}

WaitingChanges::~WaitingChanges()
{
    // The scheduled task captures this, so it must not outlive the object.
    retry_.dispose();
}

void WaitingChanges::run(std::function<Catalogue::Change()> attempt, std::function<void(Catalogue::Change)> answer)
{
    if (waiting_.empty()) {
        const Catalogue::Change change = attempt();
        if (change != Catalogue::Change::locked)
            return answer(change);
    }
    waiting_.push_back({std::move(attempt), std::move(answer),
                        scheduler_->now() + std::chrono::milliseconds(AccountStore::busyWaitMs)});
    if (retry_.isDisposed())
        retry_ = scheduler_->scheduleAfter(retry, [this] { tryWaiting(); });
}

void WaitingChanges::tryWaiting()
{
    // Cleared first, so that a run() called from an answer below can schedule the next retry.
    retry_ = rx::Disposable();
    while (!waiting_.empty()) {
        Catalogue::Change change = waiting_.front().attempt();
        if (change == Catalogue::Change::locked) {
            if (scheduler_->now() < waiting_.front().due) {
                // An answer given earlier in this loop may already have scheduled one.
                if (retry_.isDisposed())
                    retry_ = scheduler_->scheduleAfter(retry, [this] { tryWaiting(); });
                return;
            }
            // Past its due time the change is given up, and the loop goes on to the next one.
            catalogue_.lockOutlasted();
            change = Catalogue::Change::notKept;
        }
        // Taken out first: answering may queue another change.
        const auto answer = std::move(waiting_.front().answer);
        waiting_.pop_front();
        answer(change);
    }
}

} // namespace velora::catalogue::detail
