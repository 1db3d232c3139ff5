#pragma once

#include "dispatch/ConcurrentQueue.h"
#include "dispatch/Qos.h"
#include "dispatch/SerialQueue.h"
#include "rx/Scheduler.h"
#include "rx/TestScheduler.h"

#include <memory>
#include <string>

namespace velora::rx {

// Where code gets its schedulers, never from a global directly, so that a test can put every
// one of them on virtual time.
class Schedulers {
public:
    // The main thread: runs at once when already there with nothing queued, else posts.
    static SchedulerPtr main();
    // The main thread, always posting.
    static SchedulerPtr mainAsync();
    static SchedulerPtr serial(std::shared_ptr<dispatch::SerialQueue> queue);
    // A scheduler over a serial queue of its own.
    static SchedulerPtr serial(std::string label, dispatch::Qos qos = dispatch::Qos::Default);
    static SchedulerPtr concurrent(std::shared_ptr<dispatch::ConcurrentQueue> queue);

    // installMainSchedulers() of the Qt layer fills these in; main() throws
    // std::logic_error while none is installed.
    static void installMain(SchedulerPtr main, SchedulerPtr mainAsync);
};

// While alive, every scheduler the provider hands out is `scheduler`, and dispatch::Clock
// reads its virtual time. Scopes nest; each restores what it replaced.
class TestSchedulerScope {
public:
    explicit TestSchedulerScope(TestSchedulerPtr scheduler);
    ~TestSchedulerScope();
    TestSchedulerScope(const TestSchedulerScope&) = delete;
    TestSchedulerScope& operator=(const TestSchedulerScope&) = delete;

private:
    TestSchedulerPtr previous_;
};

} // namespace velora::rx
