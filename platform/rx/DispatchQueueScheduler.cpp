/*
 * Turns scheduled actions into work on a dispatch queue, at once or after a delay. The queued
 * closure and the returned Disposable share one CancellableAction, which is how the caller's
 * handle reaches work already queued. The serial and concurrent schedulers differ here only in the
 * queue they pass to the base.
 */
#include "rx/DispatchQueueScheduler.h"

#include "dispatch/Clock.h"
#include "rx/detail/CancellableAction.h"

namespace velora::rx {

TimePoint DispatchQueueScheduler::now() const
{
    return dispatch::Clock::now();
}

Disposable DispatchQueueScheduler::schedule(Action action)
{
    // The closure holds its own reference, so the action outlives a caller who drops the returned
    // Disposable.
    auto cancellable = std::make_shared<detail::CancellableAction>(std::move(action));
    queue_->async([cancellable] { cancellable->run(); });
    return Disposable(cancellable);
}

Disposable DispatchQueueScheduler::scheduleAfter(Duration delay, Action action)
{
    auto cancellable = std::make_shared<detail::CancellableAction>(std::move(action));
    queue_->asyncAfter(delay, [cancellable] { cancellable->run(); });
    return Disposable(cancellable);
}

SerialDispatchQueueScheduler::SerialDispatchQueueScheduler(std::shared_ptr<dispatch::SerialQueue> queue)
    : DispatchQueueScheduler(std::move(queue))
{
}

SerialDispatchQueueScheduler::SerialDispatchQueueScheduler(std::string label, dispatch::Qos qos)
    : DispatchQueueScheduler(std::make_shared<dispatch::SerialQueue>(std::move(label), qos))
{
}

ConcurrentDispatchQueueScheduler::ConcurrentDispatchQueueScheduler(std::shared_ptr<dispatch::ConcurrentQueue> queue)
    : DispatchQueueScheduler(std::move(queue))
{
}

} // namespace velora::rx
