#pragma once

#include "rx/Disposable.h"
#include "rx/Scheduler.h"

#include <memory>
#include <mutex>

namespace velora::rx::detail {

// An action handed to a queue that can be cancelled before it runs. Cancelling releases the
// action (and what it captured) at once rather than when the queue gets to it.
class CancellableAction final : public DisposableBase {
public:
    explicit CancellableAction(Action action) : action_(std::move(action)) {}

    void run()
    {
        Action action;
        {
            std::lock_guard lock(mutex_);
            action = std::move(action_);
            action_ = nullptr;
        }
        if (action)
            action();
    }
    void dispose() override
    {
        Action released;
        {
            std::lock_guard lock(mutex_);
            disposed_ = true;
            released = std::move(action_);
            action_ = nullptr;
        }
    }
    bool isDisposed() const override
    {
        std::lock_guard lock(mutex_);
        return disposed_;
    }

private:
    mutable std::mutex mutex_;
    bool disposed_ = false;
    Action action_;
};

} // namespace velora::rx::detail
