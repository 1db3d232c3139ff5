/*
 * Holds added operations in a waiting line and hands them to a worker pool as slots come free.
 * Each accepted operation gets two hooks: cancelling it pumps the line again, and finishing it
 * returns its slot, drops it from both lists and pumps. The hooks hold the shared Core weakly, so
 * an operation that outlives its queue can still be cancelled or finished.
 */
#include "dispatch/OperationQueue.h"

#include "dispatch/WorkerPool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <vector>

namespace velora::dispatch {

struct OperationQueue::Core : std::enable_shared_from_this<Core> {
    std::shared_ptr<detail::WorkerPool> pool = std::make_shared<detail::WorkerPool>("operation-queue");
    std::mutex mutex;
    std::condition_variable allFinished;
    std::deque<std::shared_ptr<Operation>> waiting;
    std::vector<std::shared_ptr<Operation>> unfinished;
    int running = 0; // operations holding a slot
    int maxCount = defaultMaxConcurrentOperationCount;
    Qos qos = Qos::Default;

    void growPool()
    {
        // A limit of -1 or 0 gets the default thread count. The pool never shrinks, so after the
        // limit is lowered it is pump() alone that enforces it.
        pool->growTo(maxCount > 0 ? maxCount : detail::WorkerPool::defaultThreadCount());
    }

    // Called locked. Cancelled operations leave at once; the others while a slot is free.
    void pump()
    {
        for (auto it = waiting.begin(); it != waiting.end();) {
            const auto& operation = *it;
            const bool cancelled = operation->isCancelled();
            // With maxCount 2 and running 2, a plain operation keeps its place while a cancelled
            // one behind it still leaves. At 0 only cancelled ones leave; at -1 nothing is held
            // back.
            if (!cancelled && maxCount >= 0 && running >= maxCount) {
                ++it;
                continue;
            }
            operation->holdsSlot_ = !cancelled;
            if (!cancelled)
                ++running;
            pool->enqueue([operation] { operation->start(); });
            it = waiting.erase(it);
        }
    }

    void finished(Operation* operation)
    {
        std::lock_guard lock(mutex);
        // Operations that were cancelled in line or finished by hand there took no slot, so they
        // must not lower the count.
        if (operation->holdsSlot_)
            --running;
        const auto same = [operation](const auto& item) { return item.get() == operation; };
        // An operation finished by hand before it started still sits in the waiting line.
        std::erase_if(waiting, same);
        std::erase_if(unfinished, same);
        pump();
        if (unfinished.empty())
            allFinished.notify_all();
    }
};

OperationQueue::OperationQueue() : core_(std::make_shared<Core>())
{
    core_->growPool();
}

OperationQueue::~OperationQueue()
{
    // Cancelling first moves the waiting operations into the pool, where shutdown() drains them
    // with their bodies skipped.
    cancelAllOperations();
    core_->pool->shutdown();
}

int OperationQueue::maxConcurrentOperationCount() const
{
    std::lock_guard lock(core_->mutex);
    return core_->maxCount;
}

void OperationQueue::setMaxConcurrentOperationCount(int count)
{
    std::lock_guard lock(core_->mutex);
    core_->maxCount = std::max(count, defaultMaxConcurrentOperationCount);
    core_->growPool();
    core_->pump();
}

Qos OperationQueue::qualityOfService() const
{
    std::lock_guard lock(core_->mutex);
    return core_->qos;
}

void OperationQueue::setQualityOfService(Qos qos)
{
    std::lock_guard lock(core_->mutex);
    core_->qos = qos;
}

void OperationQueue::addOperation(std::shared_ptr<Operation> operation)
{
    if (!operation)
        return;
    {
        // Checked and marked under the operation's own lock, so two threads adding it at once
        // cannot both take it.
        std::lock_guard lock(operation->mutex_);
        if (operation->enqueued_ || operation->isFinished())
            return;
        operation->enqueued_ = true;
        const std::weak_ptr<Core> core = core_;
        operation->onCancel_ = [core] {
            if (auto strong = core.lock()) {
                std::lock_guard lock(strong->mutex);
                strong->pump();
            }
        };
        // Captured raw: a shared_ptr here would make the operation own itself.
        operation->onFinish_ = [core, raw = operation.get()] {
            if (auto strong = core.lock())
                strong->finished(raw);
        };
    }
    std::lock_guard lock(core_->mutex);
    if (operation->isFinished()) // finished by hand meanwhile; its hook found nothing to remove
        return;
    core_->unfinished.push_back(operation);
    core_->waiting.push_back(std::move(operation));
    core_->pump();
}

std::shared_ptr<Operation> OperationQueue::addOperation(std::function<void()> block)
{
    auto operation = std::make_shared<Operation>(std::move(block));
    addOperation(operation);
    return operation;
}

void OperationQueue::cancelAllOperations()
{
    std::vector<std::shared_ptr<Operation>> operations;
    {
        std::lock_guard lock(core_->mutex);
        // Copied because cancel() runs a hook that locks this same mutex.
        operations = core_->unfinished;
    }
    for (const auto& operation : operations)
        operation->cancel();
}

void OperationQueue::waitUntilAllOperationsAreFinished()
{
    std::unique_lock lock(core_->mutex);
    core_->allFinished.wait(lock, [this] { return core_->unfinished.empty(); });
}

} // namespace velora::dispatch
