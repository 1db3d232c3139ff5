#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velora::dispatch::detail {

// One process-wide thread that fires actions after real-time delays, in due order
// (equal due times in scheduling order). Actions run on that thread, so they only hand
// work on to a queue.
class DelayTimer {
public:
    static DelayTimer& shared();

    ~DelayTimer();
    DelayTimer(const DelayTimer&) = delete;
    DelayTimer& operator=(const DelayTimer&) = delete;

    void schedule(std::chrono::steady_clock::duration delay, std::function<void()> action);

private:
    DelayTimer();
    void run();

    struct Entry {
        std::chrono::steady_clock::time_point due;
        std::uint64_t order;
        std::function<void()> action;
    };
    static bool later(const Entry& a, const Entry& b);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Entry> entries_; // a heap, earliest entry on top
    std::uint64_t nextOrder_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace velora::dispatch::detail
