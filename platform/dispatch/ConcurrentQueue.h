#pragma once

#include "dispatch/Queue.h"

#include <memory>

namespace velora::dispatch {

namespace detail {
class WorkerPool;
}

// A small pool of threads named after the label, taking work in FIFO order.
class ConcurrentQueue final : public Queue {
public:
    explicit ConcurrentQueue(std::string label, int threads = 0 /* 0: hardware concurrency, at least 2 */);
    // Runs the work already queued, then joins; delayed work not yet due is dropped.
    ~ConcurrentQueue() override;
    ConcurrentQueue(const ConcurrentQueue&) = delete;
    ConcurrentQueue& operator=(const ConcurrentQueue&) = delete;

    void async(std::function<void()> work) override;
    void asyncAfter(Clock::duration delay, std::function<void()> work) override;
    const std::string& label() const override { return label_; }

private:
    const std::string label_;
    std::shared_ptr<detail::WorkerPool> pool_;
};

} // namespace velora::dispatch
