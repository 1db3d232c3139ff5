#pragma once

#include "rx/Scheduler.h"

namespace velora::rx {

// Runs each action at once on the calling thread.
class ImmediateScheduler final : public ImmediateSchedulerType {
public:
    static std::shared_ptr<ImmediateScheduler> instance();
    Disposable schedule(Action action) override;
};

} // namespace velora::rx
