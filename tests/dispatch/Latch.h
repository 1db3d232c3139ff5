#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace velora::test {

// A latch whose wait gives up after a bound, so a missing hand-off fails the test instead of
// hanging it.
class Latch {
public:
    explicit Latch(int count) : count_(count) {}

    void countDown()
    {
        std::lock_guard lock(mutex_);
        if (count_ > 0 && --count_ == 0)
            opened_.notify_all();
    }

    // True when the count reached zero within the bound.
    bool wait(std::chrono::milliseconds bound = std::chrono::seconds(10))
    {
        std::unique_lock lock(mutex_);
        return opened_.wait_for(lock, bound, [this] { return count_ == 0; });
    }

    bool arriveAndWait()
    {
        countDown();
        return wait();
    }

    bool isOpen()
    {
        std::lock_guard lock(mutex_);
        return count_ == 0;
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    int count_;
};

} // namespace velora::test
