#include "dispatch/MainQueue.h"

#include "foundation/Fatal.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace velora::dispatch {

namespace {

QCoreApplication* application()
{
    auto* app = QCoreApplication::instance();
    if (!app)
        fatal("The main queue was used without a QCoreApplication");
    return app;
}

} // namespace

void MainQueue::async(std::function<void()> work)
{
    QMetaObject::invokeMethod(application(), std::move(work), Qt::QueuedConnection);
}

void MainQueue::asyncAfter(Clock::duration delay, std::function<void()> work)
{
    // Rounded up: a timer must never fire early.
    const auto interval = std::max(std::chrono::ceil<std::chrono::milliseconds>(delay), std::chrono::milliseconds(0));
    auto arm = [interval, work = std::move(work)] {
        QTimer::singleShot(interval, Qt::PreciseTimer, application(), work);
    };
    if (isMainThread())
        arm();
    else
        async(std::move(arm));
}

bool MainQueue::isMainThread()
{
    const auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace velora::dispatch
