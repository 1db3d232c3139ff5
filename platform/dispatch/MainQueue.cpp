#include "dispatch/MainQueue.h"

#include "foundation/Fatal.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <mutex>

namespace velora::dispatch {

namespace {

// Whether the application that took work has ended: work posted from then on (a worker thread
// finishing while the program exits) has no loop left to run on and is dropped. Posting and the
// end are serialised, so no post reaches an application being destroyed.
struct Lifetime {
    std::mutex mutex;
    bool watching = false;
    bool ended = false;
};

Lifetime& lifetime()
{
    static Lifetime state;
    return state;
}

void applicationEnds()
{
    Lifetime& state = lifetime();
    const std::lock_guard lock(state.mutex);
    state.ended = true;
    state.watching = false;
}

void watch(Lifetime& state)
{
    if (state.watching)
        return;
    qAddPostRoutine(applicationEnds);
    state.watching = true;
    state.ended = false;
}

// Every application is watched from its start, whether or not work was posted yet.
void applicationStarts()
{
    Lifetime& state = lifetime();
    const std::lock_guard lock(state.mutex);
    watch(state);
}
Q_COREAPP_STARTUP_FUNCTION(applicationStarts)

// Runs `post` with the live application, or drops it once the application has ended.
template<class Post>
void withApplication(Post post)
{
    Lifetime& state = lifetime();
    const std::lock_guard lock(state.mutex);
    auto* app = QCoreApplication::instance();
    if (!app) {
        if (state.ended)
            return;
        fatal("The main queue was used without a QCoreApplication");
    }
    watch(state);
    post(app);
}

} // namespace

void MainQueue::async(std::function<void()> work)
{
    withApplication([&](QCoreApplication* app) { QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection); });
}

struct MainQueue::Timer::State {
    // Cancelled, or fired: nothing is left to stop.
    std::atomic<bool> ended{false};
    // Main thread only: the armed timer, until it fires or is stopped.
    QPointer<QTimer> timer;
};

MainQueue::Timer MainQueue::asyncAfter(Clock::duration delay, std::function<void()> work)
{
    // Rounded up: a timer must never fire early.
    const auto interval = std::max(std::chrono::ceil<std::chrono::milliseconds>(delay), std::chrono::milliseconds(0));
    auto state = std::make_shared<Timer::State>();
    auto arm = [interval, state, work = std::move(work)] {
        withApplication([&](QCoreApplication* app) {
            if (state->ended)
                return;
            auto* timer = new QTimer(app);
            timer->setSingleShot(true);
            timer->setTimerType(Qt::PreciseTimer);
            QObject::connect(timer, &QTimer::timeout, timer, [state, timer, work] {
                state->ended = true;
                state->timer = nullptr;
                timer->deleteLater();
                work();
            });
            state->timer = timer;
            timer->start(interval);
        });
    };
    if (isMainThread())
        arm();
    else
        async(std::move(arm));
    return Timer(std::move(state));
}

void MainQueue::Timer::cancel() const
{
    if (state_->ended.exchange(true))
        return;
    auto stop = [state = state_] { delete state->timer.data(); };
    if (isMainThread())
        stop();
    else
        async(std::move(stop));
}

bool MainQueue::isMainThread()
{
    const auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace velora::dispatch
