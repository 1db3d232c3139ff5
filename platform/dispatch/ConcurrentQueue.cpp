/*
 * Hands work, at once or after a delay, to a WorkerPool that is sized in the constructor and shut
 * down in the destructor.
 */
#include "dispatch/ConcurrentQueue.h"

#include "dispatch/WorkerPool.h"

namespace velora::dispatch {

ConcurrentQueue::ConcurrentQueue(std::string label, int threads)
    : label_(std::move(label)), pool_(std::make_shared<detail::WorkerPool>(label_))
{
    // Zero and negative counts both take the pool's default.
    pool_->growTo(threads > 0 ? threads : detail::WorkerPool::defaultThreadCount());
}

ConcurrentQueue::~ConcurrentQueue()
{
    pool_->shutdown();
}

void ConcurrentQueue::async(std::function<void()> work)
{
    pool_->enqueue(std::move(work));
}

void ConcurrentQueue::asyncAfter(Clock::duration delay, std::function<void()> work)
{
    pool_->enqueueAfter(delay, std::move(work));
}

} // namespace velora::dispatch
