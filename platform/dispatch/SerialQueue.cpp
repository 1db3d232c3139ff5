#include "dispatch/SerialQueue.h"

#include "dispatch/WorkerPool.h"

#include <future>

namespace velora::dispatch {

SerialQueue::SerialQueue(std::string label, Qos qos)
    : label_(std::move(label)), qos_(qos), pool_(std::make_shared<detail::WorkerPool>(label_))
{
    pool_->growTo(1);
}

SerialQueue::~SerialQueue()
{
    pool_->shutdown();
}

void SerialQueue::async(std::function<void()> work)
{
    pool_->enqueue(std::move(work));
}

void SerialQueue::asyncAfter(Clock::duration delay, std::function<void()> work)
{
    pool_->enqueueAfter(delay, std::move(work));
}

void SerialQueue::sync(std::function<void()> work)
{
    if (isCurrent()) {
        work();
        return;
    }
    // The task lives in the queued work, not on this stack, so the worker never touches
    // memory this caller has already released.
    auto task = std::make_shared<std::packaged_task<void()>>(std::move(work));
    auto done = task->get_future();
    pool_->enqueue([task] { (*task)(); });
    done.get();
}

bool SerialQueue::isCurrent() const
{
    return pool_->isCurrent();
}

} // namespace velora::dispatch
