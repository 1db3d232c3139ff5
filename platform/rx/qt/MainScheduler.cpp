/*
 * Runs actions on the Qt main thread, either at once or through the main queue. A count of actions
 * queued or running decides which: an action runs inline only if the count was zero, so it cannot
 * overtake one posted earlier. Delayed actions go to a timer and are not part of that count. The
 * two shared instances differ only in whether the inline path is open to them.
 */
#include "rx/qt/MainScheduler.h"

#include "dispatch/Clock.h"
#include "dispatch/MainQueue.h"
#include "rx/Schedulers.h"
#include "rx/detail/CancellableAction.h"

namespace velora::rx {

std::shared_ptr<MainScheduler> MainScheduler::instance()
{
    static const auto scheduler = std::make_shared<MainScheduler>(Passkey{}, false);
    return scheduler;
}

std::shared_ptr<MainScheduler> MainScheduler::asyncInstance()
{
    static const auto scheduler = std::make_shared<MainScheduler>(Passkey{}, true);
    return scheduler;
}

TimePoint MainScheduler::now() const
{
    return dispatch::Clock::now();
}

Disposable MainScheduler::schedule(Action action)
{
    // The increment comes before the test, so the action itself is counted while it runs. If
    // action A runs inline and schedules B, B finds before at 1 and is posted, to run after A
    // returns.
    const int before = outstanding_.fetch_add(1, std::memory_order_acq_rel);
    if (!alwaysPost_ && before == 0 && dispatch::MainQueue::isMainThread()) {
        // Lowers the count even when the action throws; otherwise later actions would be posted
        // for good.
        struct Done {
            std::atomic<int>& outstanding;
            ~Done() { outstanding.fetch_sub(1, std::memory_order_acq_rel); }
        } done{outstanding_};
        action();
        return {};
    }
    auto cancellable = std::make_shared<detail::CancellableAction>(std::move(action));
    dispatch::MainQueue::async([this, cancellable] {
        cancellable->run();
        outstanding_.fetch_sub(1, std::memory_order_acq_rel);
    });
    return Disposable(cancellable);
}

namespace {

// Disposing drops the action and stops its timer: a timer replaced before it is due costs no
// wake-up.
class TimedAction final : public DisposableBase {
public:
    TimedAction(std::shared_ptr<detail::CancellableAction> action, dispatch::MainQueue::Timer timer)
        : action_(std::move(action)), timer_(std::move(timer))
    {
    }
    void dispose() override
    {
        action_->dispose();
        timer_.cancel();
    }
    bool isDisposed() const override { return action_->isDisposed(); }

private:
    std::shared_ptr<detail::CancellableAction> action_;
    dispatch::MainQueue::Timer timer_;
};

} // namespace

Disposable MainScheduler::scheduleAfter(Duration delay, Action action)
{
    auto cancellable = std::make_shared<detail::CancellableAction>(std::move(action));
    auto timer = dispatch::MainQueue::asyncAfter(delay, [cancellable] { cancellable->run(); });
    return Disposable(std::make_shared<TimedAction>(std::move(cancellable), std::move(timer)));
}

void installMainSchedulers()
{
    Schedulers::installMain(MainScheduler::instance(), MainScheduler::asyncInstance());
}

} // namespace velora::rx
