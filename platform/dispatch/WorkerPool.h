#pragma once

#include "dispatch/Clock.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velora::dispatch::detail {

// Threads named after a label, taking work from one FIFO; with one thread the work is serial.
// Owners call shutdown() before letting go of it.
class WorkerPool : public std::enable_shared_from_this<WorkerPool> {
public:
    // Hardware concurrency, at least 2.
    static int defaultThreadCount();

    explicit WorkerPool(const std::string& label);
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void growTo(int threads);
    void enqueue(std::function<void()> work);
    // Work still due when the pool has stopped is dropped; the timer holds the pool weakly.
    void enqueueAfter(Clock::duration delay, std::function<void()> work);
    bool isCurrent() const;
    // Runs what is queued, then joins the threads. Called from one of the pool's own threads
    // (its owner released by the work it ran), that thread drains the queue on its own.
    void shutdown();

private:
    void run();

    const std::string threadName_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> work_;
    std::vector<std::thread> threads_;
    int live_ = 0;
    bool stopping_ = false;
};

} // namespace velora::dispatch::detail
