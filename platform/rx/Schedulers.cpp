/*
 * Hands out schedulers from a process-wide registry guarded by one mutex. A test scheduler, while
 * set, takes precedence over the installed main schedulers and over new queue-backed ones.
 * TestSchedulerScope swaps that entry in and out and redirects dispatch::Clock to match.
 */
#include "rx/Schedulers.h"

#include "dispatch/Clock.h"
#include "rx/DispatchQueueScheduler.h"

#include <mutex>
#include <stdexcept>

namespace velora::rx {

namespace {

struct Registry {
    std::mutex mutex;
    SchedulerPtr main;
    SchedulerPtr mainAsync;
    TestSchedulerPtr test;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

TestSchedulerPtr testScheduler()
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return r.test;
}

// The clock source holds the scheduler weakly, so it does not prolong its life; once the scheduler
// is gone the clock reads zero(). A null scheduler installs an empty source.
void pointClockAt(const TestSchedulerPtr& scheduler)
{
    if (scheduler)
        dispatch::Clock::setSource([weak = std::weak_ptr<TestScheduler>(scheduler)] {
            const auto locked = weak.lock();
            return locked ? locked->now() : TestScheduler::zero();
        });
    else
        dispatch::Clock::setSource({});
}

} // namespace

SchedulerPtr Schedulers::main()
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // Checked before the installed scheduler, so a test needs no call to installMain().
    if (r.test)
        return r.test;
    if (!r.main)
        throw std::logic_error("no main-thread scheduler installed; link velora_rx_qt");
    return r.main;
}

SchedulerPtr Schedulers::mainAsync()
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.test)
        return r.test;
    if (!r.mainAsync)
        throw std::logic_error("no main-thread scheduler installed; link velora_rx_qt");
    return r.mainAsync;
}

SchedulerPtr Schedulers::serial(std::shared_ptr<dispatch::SerialQueue> queue)
{
    // Under a test scheduler the given queue is ignored. The choice is made on each call, so a
    // scheduler obtained before a scope began stays on its real queue.
    if (auto test = testScheduler())
        return test;
    return std::make_shared<SerialDispatchQueueScheduler>(std::move(queue));
}

SchedulerPtr Schedulers::serial(std::string label, dispatch::Qos qos)
{
    if (auto test = testScheduler())
        return test;
    return std::make_shared<SerialDispatchQueueScheduler>(std::move(label), qos);
}

SchedulerPtr Schedulers::concurrent(std::shared_ptr<dispatch::ConcurrentQueue> queue)
{
    if (auto test = testScheduler())
        return test;
    return std::make_shared<ConcurrentDispatchQueueScheduler>(std::move(queue));
}

void Schedulers::installMain(SchedulerPtr main, SchedulerPtr mainAsync)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.main = std::move(main);
    r.mainAsync = std::move(mainAsync);
}

TestSchedulerScope::TestSchedulerScope(TestSchedulerPtr scheduler)
{
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        // Nested scopes form a chain: if A is active when B is installed, B's scope remembers A
        // and puts it back. Scopes must therefore end in the reverse order of their creation.
        previous_ = std::exchange(r.test, scheduler);
    }
    pointClockAt(scheduler);
}

TestSchedulerScope::~TestSchedulerScope()
{
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        r.test = previous_;
    }
    pointClockAt(previous_);
}

} // namespace velora::rx
