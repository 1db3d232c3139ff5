/*
 * Turns the HTTP client's task notifications into a delayed on/off signal. Notifications and
 * manual calls change one count under a mutex, and each change is offered to a small state machine
 * whose two waiting states end by timer. A flip of the visibility is posted to the main thread,
 * where the callback and then the subscribers hear of it without that mutex held. Timers and
 * subscriptions hold the shared state weakly, so one that fires after the manager is gone does
 * nothing.
 */
#include "data/Network/NetworkActivityManager.h"

#include "foundation/HttpClient.h"
#include "rx/PublishSubject.h"
#include "rx/Schedulers.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace velora {

namespace {

// With delays of 1 s and 0.2 s, a lone 0.5 s request goes from notActive to delayingStart and
// back, never shown. One of 3 s is shown from 1 s to 3.2 s.
enum class ActivityIndicatorState { notActive, delayingStart, active, delayingCompletion };

// One pending one-shot timer; `generation` tells a firing that raced with its cancellation
// or replacement to do nothing.
struct OneShotTimer {
    rx::Disposable scheduled;
    std::uint64_t generation = 0;

    void invalidate()
    {
        scheduled.dispose();
        scheduled = {};
        // Raised even when nothing is scheduled. A firing already waiting for the mutex with
        // generation 4 then finds 5 and stops.
        ++generation;
    }
};

} // namespace

// Has to be owned by a shared_ptr, because its timers and announcements reach it through
// weak_from_this.
class NetworkActivityManager::State : public std::enable_shared_from_this<State> {
public:
    State() : main_(rx::Schedulers::main()), mainAsync_(rx::Schedulers::mainAsync()) {}

    // Needs no lock: the last owner is gone, so a late firing can't lock its weak pointer.
    ~State()
    {
        startOneShotTimer_.invalidate();
        completionOneShotTimer_.invalidate();
    }

    bool isEnabled() const
    {
        std::lock_guard lock(mutex_);
        return enabled_;
    }
    void setEnabled(bool enabled)
    {
        std::lock_guard lock(mutex_);
        // The state machine is not run here, so the new setting is first consulted at the next
        // change of the count.
        enabled_ = enabled;
    }

    bool isVisible() const { return visible_.load(); }

    std::function<void(bool)> callback() const
    {
        std::lock_guard lock(callbackMutex_);
        // Returned as a copy, so it can be run without callbackMutex_ held and may itself set
        // another callback.
        return callback_;
    }
    void setCallback(std::function<void(bool)> callback)
    {
        std::lock_guard lock(callbackMutex_);
        callback_ = std::move(callback);
    }

    Seconds startDelay() const
    {
        std::lock_guard lock(mutex_);
        return startDelay_;
    }
    void setStartDelay(Seconds delay)
    {
        std::lock_guard lock(mutex_);
        // Read when the timer is scheduled; one already running keeps its old delay.
        startDelay_ = delay;
    }
    Seconds completionDelay() const
    {
        std::lock_guard lock(mutex_);
        return completionDelay_;
    }
    void setCompletionDelay(Seconds delay)
    {
        std::lock_guard lock(mutex_);
        completionDelay_ = delay;
    }

    rx::Observable<bool> visibility() const { return visibility_.asObservable(); }

    void increment()
    {
        std::lock_guard lock(mutex_);
        incrementLocked();
    }

    void decrement()
    {
        std::lock_guard lock(mutex_);
        decrementLocked();
    }

    // A task counts from its resumption to its suspension or completion, whichever comes
    // first, so a task suspended and then completed counts down once.
    void taskResumed(const Notification& notification)
    {
        std::lock_guard lock(mutex_);
        Task& task = this->task(notification);
        // A resumption takes back one earlier suspension, if there is one, so the task isn't held
        // as both suspended and running.
        if (task.suspended > 0)
            --task.suspended;
        ++task.running;
        incrementLocked();
    }

    void taskStopped(const Notification& notification, bool suspended)
    {
        std::lock_guard lock(mutex_);
        Task& task = this->task(notification);
        // Saved now because the erase below can invalidate `task`. Only a running task still has a
        // share in the count.
        const bool wasRunning = task.running > 0;
        if (wasRunning) {
            --task.running;
            if (suspended)
                ++task.suspended;
        } else if (!suspended && task.suspended > 0) {
            // A suspended task that completes only loses its mark here, as its suspension already
            // lowered the count.
            --task.suspended;
        }
        // Also drops the empty entry that task() adds when a stop arrives for a task not seen
        // before.
        std::erase_if(tasks_, [](const Task& each) { return each.running == 0 && each.suspended == 0; });
        if (wasRunning)
            decrementLocked();
    }

private:
    // Tasks are told apart by their notifications' sender and user info; tasks that share
    // both are counted together.
    struct Task {
        const void* sender;
        QVariantMap userInfo;
        int running = 0;
        int suspended = 0;
    };

    // The caller must hold mutex_, and the reference is good only until tasks_ next changes.
    Task& task(const Notification& notification)
    {
        for (Task& task : tasks_)
            if (task.sender == notification.sender && task.userInfo == notification.userInfo)
                return task;
        return tasks_.emplace_back(Task{notification.sender, notification.userInfo});
    }

    // The Locked methods expect mutex_ to be held already; it isn't recursive, so taking it again
    // would deadlock.
    void incrementLocked()
    {
        ++activityCount_;
        updateState();
    }

    void decrementLocked()
    {
        if (activityCount_ == 0)
            return;
        --activityCount_;
        updateState();
    }

    // Called with mutex_ held and after the count has changed, since the choice depends on the new
    // count.
    void updateState()
    {
        if (!enabled_)
            return;
        switch (state_) {
        case ActivityIndicatorState::notActive:
            if (activityCount_ > 0)
                enter(ActivityIndicatorState::delayingStart);
            break;
        // Changes of the count are ignored until the timer fires. With a 1 s delay, requests from
        // 0 to 0.1 s and from 0.9 to 1.5 s show the indicator at 1 s, because the second is
        // running then.
        case ActivityIndicatorState::delayingStart:
            break;
        case ActivityIndicatorState::active:
            if (activityCount_ == 0)
                enter(ActivityIndicatorState::delayingCompletion);
            break;
        // Activity that returns within the delay goes straight back to active; the indicator never
        // went off, so nothing is announced.
        case ActivityIndicatorState::delayingCompletion:
            if (activityCount_ > 0)
                enter(ActivityIndicatorState::active);
            break;
        }
    }

    void enter(ActivityIndicatorState state)
    {
        state_ = state;
        switch (state) {
        case ActivityIndicatorState::notActive:
            setVisible(false);
            startOneShotTimer_.invalidate();
            completionOneShotTimer_.invalidate();
            break;
        case ActivityIndicatorState::delayingStart:
            schedule(startOneShotTimer_, startDelay_, &State::startDelayFired);
            break;
        case ActivityIndicatorState::active:
            // Without this, a completion timer left from a short pause would hide the indicator
            // while requests run.
            completionOneShotTimer_.invalidate();
            setVisible(true);
            break;
        case ActivityIndicatorState::delayingCompletion:
            schedule(completionOneShotTimer_, completionDelay_, &State::completionDelayFired);
            break;
        }
    }

    void schedule(OneShotTimer& timer, Seconds delay, void (State::*fired)())
    {
        timer.invalidate();
        // Read after invalidate() has raised it, so this number belongs to the new timer alone.
        const std::uint64_t generation = timer.generation;
        timer.scheduled = main_->scheduleAfter(std::chrono::duration_cast<rx::Duration>(delay),
                                               [weak = weak_from_this(), &timer, generation, fired] {
                                                   const auto self = weak.lock();
                                                   if (!self)
                                                       return;
                                                   // `timer` is a member of State, so it is touched
                                                   // only once `self` keeps the state alive. The
                                                   // handler runs with mutex_ held and must not take
                                                   // it.
                                                   std::lock_guard lock(self->mutex_);
                                                   if (timer.generation == generation)
                                                       (self.get()->*fired)();
                                               });
    }

    void startDelayFired()
    {
        // The count at this moment decides: activity that ended during the delay leads back to
        // notActive without ever being shown.
        enter(activityCount_ > 0 ? ActivityIndicatorState::active : ActivityIndicatorState::notActive);
    }

    // While enabled, the count needs no check: new activity would have entered active and outdated
    // this timer.
    void completionDelayFired() { enter(ActivityIndicatorState::notActive); }

    // Announced later on the main thread with the visibility of that moment.
    void setVisible(bool visible)
    {
        // exchange returns the previous value, so entering a state that leaves the visibility as
        // it was posts nothing.
        if (visible_.exchange(visible) == visible)
            return;
        // Posted rather than run here, because the caller holds mutex_ and a callback that used
        // the manager would deadlock.
        mainAsync_->schedule([weak = weak_from_this()] {
            const auto self = weak.lock();
            if (!self)
                return;
            // If the indicator goes on and off before the main thread gets here, both
            // announcements say false.
            const bool now = self->visible_.load();
            if (const auto callback = self->callback())
                callback(now);
            self->visibility_.onNext(now);
        });
    }

    const rx::SchedulerPtr main_;
    const rx::SchedulerPtr mainAsync_;

    mutable std::mutex mutex_;
    // Tasks and manual calls share this count, and it doesn't go below zero.
    std::int64_t activityCount_ = 0;
    bool enabled_ = true;
    ActivityIndicatorState state_ = ActivityIndicatorState::notActive;
    Seconds startDelay_{1.0};
    Seconds completionDelay_{0.2};
    OneShotTimer startOneShotTimer_;
    OneShotTimer completionOneShotTimer_;
    // Between calls, holds only tasks with a running or suspended count above zero.
    std::vector<Task> tasks_;

    // Atomic, so it can be read without mutex_.
    std::atomic<bool> visible_{false};
    mutable std::mutex callbackMutex_;
    std::function<void(bool)> callback_;
    rx::PublishSubject<bool> visibility_;
};

NetworkActivityManager::NetworkActivityManager() : state_(std::make_shared<State>())
{
    auto& center = NotificationCenter::defaultCenter();
    const std::weak_ptr<State> weak = state_;
    center.notifications(HttpClient::taskResumedNotification)
        .subscribe([weak](const Notification& notification) {
            if (const auto state = weak.lock())
                state->taskResumed(notification);
        })
        .disposed(disposeBag_);
    center.notifications(HttpClient::taskSuspendedNotification)
        .subscribe([weak](const Notification& notification) {
            if (const auto state = weak.lock())
                state->taskStopped(notification, true);
        })
        .disposed(disposeBag_);
    center.notifications(HttpClient::taskCompletedNotification)
        .subscribe([weak](const Notification& notification) {
            if (const auto state = weak.lock())
                state->taskStopped(notification, false);
        })
        .disposed(disposeBag_);
}

// Members go in reverse order, so the dispose bag is destroyed before this owner lets go of the
// state.
NetworkActivityManager::~NetworkActivityManager() = default;

bool NetworkActivityManager::isEnabled() const { return state_->isEnabled(); }
void NetworkActivityManager::setEnabled(bool enabled) { state_->setEnabled(enabled); }
bool NetworkActivityManager::isNetworkActivityIndicatorVisible() const { return state_->isVisible(); }

std::function<void(bool)> NetworkActivityManager::networkActivityIndicatorVisibilityChanged() const
{
    return state_->callback();
}

void NetworkActivityManager::setNetworkActivityIndicatorVisibilityChanged(std::function<void(bool)> callback)
{
    state_->setCallback(std::move(callback));
}

NetworkActivityManager::Seconds NetworkActivityManager::startDelay() const { return state_->startDelay(); }
void NetworkActivityManager::setStartDelay(Seconds delay) { state_->setStartDelay(delay); }
NetworkActivityManager::Seconds NetworkActivityManager::completionDelay() const { return state_->completionDelay(); }
void NetworkActivityManager::setCompletionDelay(Seconds delay) { state_->setCompletionDelay(delay); }

// Manual calls leave no task entry, so each needs its own decrement. An extra decrement during one
// running request brings the count to 0 early.
void NetworkActivityManager::incrementActivityCount() { state_->increment(); }
void NetworkActivityManager::decrementActivityCount() { state_->decrement(); }

rx::Observable<bool> NetworkActivityManager::networkActivityIndicatorVisible() const { return state_->visibility(); }

} // namespace velora
