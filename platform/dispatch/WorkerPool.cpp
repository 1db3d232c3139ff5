/*
 * Worker threads share one FIFO: growTo() starts them, enqueue() wakes one, and run() loops until
 * the pool is stopping and the queue is empty. Each thread owns a reference to the pool, so it is
 * shutdown() that ends the loops and lets the pool be freed.
 */
#include "dispatch/WorkerPool.h"

#include "dispatch/DelayTimer.h"

#include <algorithm>
#include <pthread.h>

namespace velora::dispatch::detail {

namespace {

thread_local const WorkerPool* currentPool = nullptr;

// Linux thread names hold 15 bytes; cut on a character boundary.
std::string threadNameFor(const std::string& label)
{
    constexpr std::size_t limit = 15;
    if (label.size() <= limit)
        return label;
    std::size_t end = limit;
    // For 14 ASCII letters and a two-byte character, byte 15 is a continuation byte, so the cut
    // moves back to 14 and drops the character whole.
    while (end > 0 && (static_cast<unsigned char>(label[end]) & 0xC0) == 0x80)
        --end;
    return label.substr(0, end);
}

} // namespace

int WorkerPool::defaultThreadCount()
{
    return std::max(2, static_cast<int>(std::thread::hardware_concurrency()));
}

WorkerPool::WorkerPool(const std::string& label) : threadName_(threadNameFor(label)) {}

void WorkerPool::growTo(int threads)
{
    std::lock_guard lock(mutex_);
    while (static_cast<int>(threads_.size()) < threads) {
        threads_.emplace_back([self = shared_from_this()] { self->run(); });
        // Counted here, not in run(), so a thread that has yet to begin already counts as live.
        ++live_;
    }
}

void WorkerPool::enqueue(std::function<void()> work)
{
    {
        std::lock_guard lock(mutex_);
        // After a stop, work is still taken while a worker lives, since run() leaves only on an
        // empty queue.
        if (stopping_ && live_ == 0)
            return;
        work_.push_back(std::move(work));
    }
    wake_.notify_one();
}

void WorkerPool::enqueueAfter(Clock::duration delay, std::function<void()> work)
{
    DelayTimer::shared().schedule(delay, [pool = weak_from_this(), work = std::move(work)]() mutable {
        if (auto strong = pool.lock())
            strong->enqueue(std::move(work));
    });
}

bool WorkerPool::isCurrent() const
{
    return currentPool == this;
}

void WorkerPool::shutdown()
{
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Swapped out so the joins happen unlocked: workers need the mutex to leave run().
        threads.swap(threads_);
    }
    wake_.notify_all();
    for (auto& thread : threads) {
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();
    }
}

void WorkerPool::run()
{
    pthread_setname_np(pthread_self(), threadName_.c_str());
    currentPool = this;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !work_.empty(); });
        if (work_.empty())
            break;
        {
            auto work = std::move(work_.front());
            work_.pop_front();
            lock.unlock();
            work();
        } // captures die unlocked: they may own the queue that owns this pool
        lock.lock();
    }
    --live_;
}

} // namespace velora::dispatch::detail
