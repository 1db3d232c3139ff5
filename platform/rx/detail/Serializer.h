#pragma once

#include <atomic>
#include <deque>
#include <mutex>

namespace velora::rx::detail {

// Lets several threads feed one consumer without ever calling it under a lock: whoever finds
// nobody delivering delivers; everyone else queues, and the delivering thread drains the queue
// before it lets go. Re-entrant calls from inside a delivery queue up the same way, so
// deliveries never nest and never interleave.
template<class Item>
class Serializer {
public:
    // Fast path: true when the caller may deliver at once; it must call release() after.
    bool tryAcquire()
    {
        int expected = 0;
        return wip_.load(std::memory_order_relaxed) == 0
            && wip_.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
    }

    // Ends a fast-path delivery, delivering whatever others queued meanwhile.
    template<class Deliver>
    void release(Deliver&& deliver)
    {
        if (wip_.fetch_sub(1, std::memory_order_acq_rel) != 1)
            drain(deliver);
    }

    // Queues `item`; true when the caller now owns delivery and must call drain().
    // Cheap and lock-ordered, so callers may hold their own state lock around it.
    bool enqueue(Item item)
    {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(item));
        }
        return wip_.fetch_add(1, std::memory_order_acq_rel) == 0;
    }

    template<class Deliver>
    void drain(Deliver&& deliver)
    {
        int missed = 1;
        for (;;) {
            for (;;) {
                std::unique_lock lock(mutex_);
                if (queue_.empty())
                    break;
                Item item = std::move(queue_.front());
                queue_.pop_front();
                lock.unlock();
                deliver(item);
            }
            missed = wip_.fetch_sub(missed, std::memory_order_acq_rel) - missed;
            if (missed == 0)
                return;
        }
    }

    // Queues and, when nobody else is delivering, drains.
    template<class Deliver>
    void run(Item item, Deliver&& deliver)
    {
        if (enqueue(std::move(item)))
            drain(deliver);
    }

private:
    std::atomic<int> wip_{0};
    std::mutex mutex_;
    std::deque<Item> queue_;
};

} // namespace velora::rx::detail
