#pragma once

#include "rx/Scheduler.h"

#include <atomic>
#include <memory>

namespace velora::rx {

// The Qt GUI thread's event loop. instance() runs an action at once when called on the main
// thread with nothing of its own still queued (so order holds), and posts otherwise;
// asyncInstance() always posts. Code reaches these through Schedulers::main()/mainAsync().
class MainScheduler final : public Scheduler {
    struct Passkey {};

public:
    static std::shared_ptr<MainScheduler> instance();
    static std::shared_ptr<MainScheduler> asyncInstance();

    MainScheduler(Passkey, bool alwaysPost) : alwaysPost_(alwaysPost) {}

    TimePoint now() const override;
    Disposable schedule(Action action) override;
    Disposable scheduleAfter(Duration delay, Action action) override;

private:
    const bool alwaysPost_;
    // Actions queued or running, so that a later action never overtakes an earlier one.
    std::atomic<int> outstanding_{0};
};

// Hands the main-thread schedulers to the core's provider; every program and test main calls
// it once, after creating its QCoreApplication.
void installMainSchedulers();

} // namespace velora::rx
