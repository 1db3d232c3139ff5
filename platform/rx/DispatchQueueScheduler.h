#pragma once

#include "dispatch/ConcurrentQueue.h"
#include "dispatch/Qos.h"
#include "dispatch/SerialQueue.h"
#include "rx/Scheduler.h"

#include <memory>
#include <string>

namespace velora::rx {

// Schedules on a dispatch queue; its clock is dispatch::Clock.
class DispatchQueueScheduler : public Scheduler {
public:
    TimePoint now() const override;
    Disposable schedule(Action action) override;
    Disposable scheduleAfter(Duration delay, Action action) override;

    dispatch::Queue& queue() const { return *queue_; }

protected:
    explicit DispatchQueueScheduler(std::shared_ptr<dispatch::Queue> queue) : queue_(std::move(queue)) {}

private:
    std::shared_ptr<dispatch::Queue> queue_;
};

// Actions run one at a time, in order, on the queue's thread.
class SerialDispatchQueueScheduler final : public DispatchQueueScheduler {
public:
    explicit SerialDispatchQueueScheduler(std::shared_ptr<dispatch::SerialQueue> queue);
    // Creates its own serial queue.
    explicit SerialDispatchQueueScheduler(std::string label, dispatch::Qos qos = dispatch::Qos::Default);
};

// Actions run on the queue's pool, possibly side by side; observeOn still delivers in order.
class ConcurrentDispatchQueueScheduler final : public DispatchQueueScheduler {
public:
    explicit ConcurrentDispatchQueueScheduler(std::shared_ptr<dispatch::ConcurrentQueue> queue);
};

} // namespace velora::rx
