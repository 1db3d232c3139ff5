/*
 * Builds a repeating timer out of one-shot scheduleAfter calls. Each firing moves the due time on
 * by one period, runs the action and then arms the next shot, so ticks of one timer never overlap.
 */
#include "rx/Scheduler.h"

#include "rx/SerialDisposable.h"

namespace velora::rx {

namespace {

struct PeriodicState : std::enable_shared_from_this<PeriodicState> {
    SchedulerPtr scheduler;
    Duration period;
    Action action;
    TimePoint nextTick;
    SerialDisposable timer;

    void arm()
    {
        // With a 100 ms period, an action that takes 30 ms leaves a wait of 70 ms; one that takes
        // 130 ms gives -30 ms, which is clamped to zero.
        const Duration wait = nextTick - scheduler->now();
        // A strong capture would let a pending shot keep the state alive after its last handle is
        // gone.
        std::weak_ptr<PeriodicState> weak = weak_from_this();
        timer.setDisposable(scheduler->scheduleAfter(wait > Duration::zero() ? wait : Duration::zero(), [weak] {
            if (auto self = weak.lock()) {
                if (self->timer.isDisposed())
                    return;
                self->nextTick += self->period;
                self->action();
                // If the action disposed the timer, setDisposable() disposes this new shot at once
                // and the chain ends.
                self->arm();
            }
        }));
    }
};

} // namespace

Disposable schedulePeriodic(SchedulerPtr scheduler, Duration initialDelay, Duration period, Action action)
{
    auto state = std::make_shared<PeriodicState>();
    state->scheduler = std::move(scheduler);
    state->period = period;
    state->action = std::move(action);
    state->nextTick = state->scheduler->now() + initialDelay;
    state->arm();
    // The disposable owns the state: dropping the last handle ends the ticks.
    return Disposable::create([state] { state->timer.dispose(); });
}

} // namespace velora::rx
