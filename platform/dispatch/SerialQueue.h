#pragma once

#include "dispatch/Qos.h"
#include "dispatch/Queue.h"

#include <memory>

namespace velora::dispatch {

namespace detail {
class WorkerPool;
}

// One worker thread running work in FIFO order. The thread carries the label (cut to the
// 15 bytes Linux allows). The qos is recorded only: a lowered thread priority would make
// sync() callers wait on a starved thread, with no priority inheritance to rescue them.
class SerialQueue final : public Queue {
public:
    explicit SerialQueue(std::string label, Qos qos = Qos::Default);
    // Runs the work already queued, then joins; delayed work not yet due is dropped.
    ~SerialQueue() override;
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(std::function<void()> work) override;
    void asyncAfter(Clock::duration delay, std::function<void()> work) override;
    const std::string& label() const override { return label_; }

    // Runs inline when already on this queue; rethrows what the work throws.
    void sync(std::function<void()> work);
    bool isCurrent() const;
    Qos qos() const { return qos_; }

private:
    const std::string label_;
    const Qos qos_;
    std::shared_ptr<detail::WorkerPool> pool_;
};

} // namespace velora::dispatch
