/*
 * Takes one operation from ready to finished, with atomic exchanges deciding which of several
 * racing calls wins. The completion block and the queue's hooks are taken out under the mutex but
 * called after its release, so they may call back into the operation.
 */
#include "dispatch/Operation.h"

namespace velora::dispatch {

Operation::Operation(std::function<void()> block) : block_(std::move(block)) {}

void Operation::cancel()
{
    if (isFinished() || cancelled_.exchange(true))
        return;
    std::function<void()> onCancel;
    {
        std::lock_guard lock(mutex_);
        onCancel = onCancel_;
    }
    if (onCancel)
        onCancel();
}

void Operation::setCompletionBlock(std::function<void()> completion)
{
    std::lock_guard lock(mutex_);
    completion_ = std::move(completion);
}

void Operation::finish()
{
    if (state_.exchange(State::Finished) == State::Finished)
        return;
    std::function<void()> completion;
    std::function<void()> onFinish;
    {
        std::lock_guard lock(mutex_);
        completion = std::move(completion_);
        onFinish = std::move(onFinish_);
        onCancel_ = nullptr;
    }
    // Completion first, so whoever waits on the queue sees every completion done.
    if (completion)
        completion();
    if (onFinish)
        onFinish();
}

void Operation::main()
{
    if (block_)
        block_();
}

void Operation::start()
{
    auto ready = State::Ready;
    // The exchange fails if finish() was called by hand before a worker got here; the call below
    // then returns at once and the body never runs.
    if (cancelled_ || !state_.compare_exchange_strong(ready, State::Executing)) {
        finish();
        return;
    }
    main();
    if (!isAsynchronous())
        finish();
}

} // namespace velora::dispatch
