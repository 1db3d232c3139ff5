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
    const int before = outstanding_.fetch_add(1, std::memory_order_acq_rel);
    if (!alwaysPost_ && before == 0 && dispatch::MainQueue::isMainThread()) {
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

Disposable MainScheduler::scheduleAfter(Duration delay, Action action)
{
    auto cancellable = std::make_shared<detail::CancellableAction>(std::move(action));
    dispatch::MainQueue::asyncAfter(delay, [cancellable] { cancellable->run(); });
    return Disposable(cancellable);
}

void installMainSchedulers()
{
    Schedulers::installMain(MainScheduler::instance(), MainScheduler::asyncInstance());
}

} // namespace velora::rx
