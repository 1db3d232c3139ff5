/*
 * Simulates time with a map of cancellable actions ordered by due time and then by sequence
 * number. Scheduling only adds entries; advanceTo() and start() drain them through runNext(),
 * which moves the clock to each action's due time before running it on the calling thread.
 */
#include "rx/TestScheduler.h"

#include "rx/detail/CancellableAction.h"

#include <algorithm>
#include <stdexcept>

namespace velora::rx {

std::shared_ptr<TestScheduler> TestScheduler::create()
{
    return std::shared_ptr<TestScheduler>(new TestScheduler());
}

TimePoint TestScheduler::now() const
{
    std::lock_guard lock(mutex_);
    return now_;
}

Duration TestScheduler::clock() const
{
    return now() - zero();
}

Disposable TestScheduler::schedule(Action action)
{
    return scheduleAfter(Duration::zero(), std::move(action));
}

Disposable TestScheduler::scheduleAfter(Duration delay, Action action)
{
    auto cancellable = std::make_shared<detail::CancellableAction>(std::move(action));
    {
        std::lock_guard lock(mutex_);
        // Zero and negative delays are due at the current time, so no entry is placed in the past.
        const TimePoint due = delay > Duration::zero() ? now_ + delay : now_;
        queue_.emplace(Key{due, sequence_++}, cancellable);
    }
    return Disposable(cancellable);
}

Disposable TestScheduler::scheduleAt(Duration time, Action action)
{
    // At clock 80 ms, a time of 50 ms gives a delay of -30 ms, which scheduleAfter() treats as due
    // now.
    return scheduleAfter(zero() + time - now(), std::move(action));
}

bool TestScheduler::runNext(const TimePoint* limit)
{
    std::shared_ptr<detail::CancellableAction> action;
    {
        std::lock_guard lock(mutex_);
        // Disposed ones are dropped unrun, and the clock does not move for them: the main
        // queue stops a disposed timer.
        while (!queue_.empty() && queue_.begin()->second->isDisposed())
            queue_.erase(queue_.begin());
        if (queue_.empty())
            return false;
        const auto first = queue_.begin();
        if (limit && first->first.first > *limit)
            return false;
        now_ = std::max(now_, first->first.first);
        action = std::move(first->second);
        queue_.erase(first);
        // Counted before the action runs, so an action that reads runCount() sees itself included.
        ++runs_;
    }
    // Runs with the mutex released, because actions may read the clock or schedule more work, and
    // both lock it.
    action->run();
    return true;
}

void TestScheduler::advanceTo(Duration time)
{
    const TimePoint target = zero() + time;
    {
        std::lock_guard lock(mutex_);
        if (target < now_)
            throw std::invalid_argument("TestScheduler cannot go back in time");
    }
    // Work added by a running action joins the same pass if it is due in time. When advancing to
    // 100 ms, an action at 60 ms that schedules 30 ms ahead has it run at 90 ms; 50 ms ahead falls
    // at 110 ms and stays queued.
    while (runNext(&target)) {
    }
    std::lock_guard lock(mutex_);
    // Covers the gap between the last action run and the target; the max keeps the clock from
    // moving back if an action advanced it further.
    now_ = std::max(now_, target);
}

void TestScheduler::advanceBy(Duration delta)
{
    advanceTo(clock() + delta);
}

std::size_t TestScheduler::pendingCount() const
{
    std::lock_guard lock(mutex_);
    return std::size_t(std::count_if(queue_.begin(), queue_.end(), [](const auto& entry) { return !entry.second->isDisposed(); }));
}

std::size_t TestScheduler::runCount() const
{
    std::lock_guard lock(mutex_);
    return runs_;
}

void TestScheduler::start()
{
    while (runNext(nullptr)) {
    }
}

} // namespace velora::rx
