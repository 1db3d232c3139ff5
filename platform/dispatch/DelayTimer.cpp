/*
 * Keeps pending actions in a heap under one mutex and fires them from a single thread. schedule
 * adds an entry and wakes that thread; run sleeps until the top entry is due, then pops and calls
 * it. Destruction stops the loop and joins, dropping entries still waiting.
 */
#include "dispatch/DelayTimer.h"

#include <algorithm>
#include <pthread.h>

namespace velora::dispatch::detail {

bool DelayTimer::later(const Entry& a, const Entry& b)
{
    // The std heap functions put the greatest element in front, so comparing by "later" brings the
    // earliest there; at equal times order 3 fires before order 4.
    return a.due != b.due ? a.due > b.due : a.order > b.order;
}

DelayTimer& DelayTimer::shared()
{
    static DelayTimer timer;
    return timer;
}

DelayTimer::DelayTimer() : thread_([this] { run(); }) {}

DelayTimer::~DelayTimer()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void DelayTimer::schedule(std::chrono::steady_clock::duration delay, std::function<void()> action)
{
    const auto due = std::chrono::steady_clock::now() + std::max(delay, decltype(delay)::zero());
    {
        std::lock_guard lock(mutex_);
        entries_.push_back({due, nextOrder_++, std::move(action)});
        std::push_heap(entries_.begin(), entries_.end(), later);
    }
    wake_.notify_one();
}

void DelayTimer::run()
{
    pthread_setname_np(pthread_self(), "velora.timer");
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (entries_.empty()) {
            wake_.wait(lock);
            continue;
        }
        // Copied, as schedule may move the entries while the wait has the mutex released. After
        // each wake the top is looked at afresh, since a sooner entry may have come.
        const auto due = entries_.front().due;
        if (std::chrono::steady_clock::now() < due) {
            wake_.wait_until(lock, due);
            continue;
        }
        std::pop_heap(entries_.begin(), entries_.end(), later);
        auto action = std::move(entries_.back().action);
        entries_.pop_back();
        // The action may call schedule, which takes this same mutex.
        lock.unlock();
        action();
        action = nullptr; // destroyed unlocked: its captures may schedule again
        lock.lock();
    }
}

} // namespace velora::dispatch::detail
