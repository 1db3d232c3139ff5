/*
 * Runs the action inside schedule() itself, so the disposable returned afterwards is empty:
 * nothing is left to cancel.
 */
#include "rx/ImmediateScheduler.h"

namespace velora::rx {

std::shared_ptr<ImmediateScheduler> ImmediateScheduler::instance()
{
    static const auto scheduler = std::make_shared<ImmediateScheduler>();
    return scheduler;
}

Disposable ImmediateScheduler::schedule(Action action)
{
    action();
    return {};
}

} // namespace velora::rx
