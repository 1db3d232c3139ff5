/*
 * Tests the bridge between the Rx types and the Qt event loop: main-thread schedulers, observeOn,
 * binders, drivers and control properties. Elements come from the test itself or from a
 * short-lived worker that is joined at once, and posted work runs when the test pumps the loop,
 * usually with processEvents(). The lambdas capture locals by reference, so queued work has to be
 * drained before a test returns. The tests need a running application object and must execute on
 * the main thread; the QLineEdit one also needs widget support.
 */
#include "dispatch/MainQueue.h"
#include "rx/Rx.h"
#include "rx/qt/Binder.h"
#include "rx/qt/ControlProperty.h"
#include "rx/qt/Driver.h"
#include "rx/qt/MainScheduler.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QObject>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

using namespace velora;
using namespace velora::rx;

TEST(RxQt, MainSchedulerInstanceRunsInlineOnTheMainThreadAsyncInstancePosts)
{
    bool ran = false;
    MainScheduler::instance()->schedule([&] { ran = true; });
    EXPECT_TRUE(ran) << "instance must run at once on the main thread";

    bool posted = false;
    MainScheduler::asyncInstance()->schedule([&] { posted = true; });
    EXPECT_FALSE(posted) << "asyncInstance must always post";
    QCoreApplication::processEvents();
    EXPECT_TRUE(posted);

    EXPECT_EQ(Schedulers::main(), MainScheduler::instance());
    EXPECT_EQ(Schedulers::mainAsync(), MainScheduler::asyncInstance());
}

TEST(RxQt, MainSchedulerInstanceNeverOvertakesWorkItPosted)
{
    std::vector<std::string> order;
    // Joining at once leaves the worker's action queued but not run, because nothing pumps the
    // loop before main schedules its own.
    std::thread([&] {
        EXPECT_FALSE(dispatch::MainQueue::isMainThread());
        MainScheduler::instance()->schedule([&] { order.push_back("from worker"); });
    }).join();
    // Running inline here would put "from main" first, so instance() has to post even on the main
    // thread while earlier work is pending.
    MainScheduler::instance()->schedule([&] { order.push_back("from main"); });
    EXPECT_TRUE(order.empty()) << "ran ahead of the action still queued";
    QCoreApplication::processEvents();
    EXPECT_EQ(order, (std::vector<std::string>{"from worker", "from main"}));
    // With the queue drained, instance() goes back to running inline: the result is read without
    // another processEvents().
    MainScheduler::instance()->schedule([&] { order.push_back("inline again"); });
    EXPECT_EQ(order.back(), "inline again");
}

namespace {

// Counts the timer events the main loop delivers while it lives: each is a wake-up.
class TimerEvents final : public QObject {
public:
    // A filter on the application object sees events bound for other main-thread objects too, so
    // the timers need not be known here.
    TimerEvents() { QCoreApplication::instance()->installEventFilter(this); }
    ~TimerEvents() override { QCoreApplication::instance()->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::Timer;
        // Returning false passes the event on; true would swallow the very timer the test waits
        // for.
        return false;
    }
};

} // namespace

// A timer disposed before it is due is stopped, not left to wake the loop for nothing; disposed
// on another thread too. The one kept, due after it, is the only wake-up.
TEST(RxQt, AMainSchedulerTimerDisposedBeforeItIsDueWakesNothing)
{
    using namespace std::chrono_literals;
    for (const bool fromWorker : {false, true})
        for (const auto& scheduler : {MainScheduler::instance(), MainScheduler::asyncInstance()}) {
            SCOPED_TRACE(fromWorker ? "disposed on a worker" : "disposed on the main thread");
            // A new counter for each of the four combinations, installed before either timer is
            // scheduled.
            const TimerEvents wakes;
            bool dropped = false;
            bool kept = false;
            const Disposable replaced = scheduler->scheduleAfter(20ms, [&] { dropped = true; });
            if (fromWorker)
                std::thread([&] { replaced.dispose(); }).join();
            else
                replaced.dispose();
            scheduler->scheduleAfter(40ms, [&] { kept = true; });
            // The kept timer is due at 40 ms, after the 20 ms of the disposed one, so once it has
            // run the other has had its chance to fire.
            ASSERT_TRUE(test::waitUntil([&] { return kept; }));
            EXPECT_FALSE(dropped);
            EXPECT_EQ(wakes.count, 1);
        }
}

TEST(RxQt, ObserveOnMainDeliversOnTheMainThreadInOrder)
{
    PublishSubject<int> subject;
    std::vector<int> received;
    std::atomic<bool> offMain{false};
    auto subscription = subject.asObservable().observeOn(MainScheduler::asyncInstance()).subscribe([&](int v) {
        if (!dispatch::MainQueue::isMainThread())
            offMain = true;
        received.push_back(v);
    });
    std::thread([&] {
        for (int i = 0; i < 100; ++i)
            subject.onNext(i);
    }).join();
    // The worker is joined, so all 100 deliveries are already posted and one pump must deliver
    // them.
    QCoreApplication::processEvents();
    EXPECT_FALSE(offMain);
    // Asserted, not expected, because the loop below indexes received up to 99.
    ASSERT_EQ(received.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(received[i], i);
}

TEST(RxQt, BinderDropsElementsOnceItsTargetIsGone)
{
    auto target = std::make_unique<QObject>();
    QString applied;
    Binder<QString> binder(target.get(), [&](QObject& object, const QString& name) {
        object.setObjectName(name);
        applied = name;
    });
    PublishSubject<QString> names;
    auto subscription = names.asObservable().subscribe(binder);
    names.onNext(QStringLiteral("first"));
    EXPECT_EQ(target->objectName(), QStringLiteral("first"));
    target.reset();
    // The subscription is still live, so this element reaches the binder. Its handler must not
    // run, since its QObject& would refer to a destroyed object.
    names.onNext(QStringLiteral("second"));
    EXPECT_EQ(applied, QStringLiteral("first"));
}

TEST(RxQt, DriverDeliversOnMainReplaysTheLatestAndEndsWithTheFallback)
{
    PublishSubject<int> source;
    auto driver = asDriver(source.asObservable(), -1);
    std::vector<int> first, late;
    std::atomic<bool> offMain{false};
    auto a = driver.drive([&](int v) {
        offMain = offMain || !dispatch::MainQueue::isMainThread();
        first.push_back(v);
    });
    std::thread([&] { source.onNext(1); }).join();
    QCoreApplication::processEvents();
    // Joins after 1 was delivered, so it can get that element only by replay.
    auto b = driver.drive([&](int v) { late.push_back(v); });
    // The error turns into the fallback -1 for both subscribers, hence {1, -1} in each list.
    std::thread([&] { source.onError(std::make_exception_ptr(std::runtime_error("boom"))); }).join();
    QCoreApplication::processEvents();
    EXPECT_FALSE(offMain);
    EXPECT_EQ(first, (std::vector<int>{1, -1}));
    EXPECT_EQ(late, (std::vector<int>{1, -1}));
}

TEST(RxQt, ControlPropertyFollowsTheWidgetAndWritesToIt)
{
    auto edit = std::make_unique<QLineEdit>(QStringLiteral("start"));
    auto text = controlProperty(edit.get(), &QLineEdit::textChanged, [](QLineEdit& e) { return e.text(); },
                                [](QLineEdit& e, const QString& value) { e.setText(value); });
    std::vector<QString> seen;
    bool completed = false;
    // Subscribing emits the current text, "start". "typed" then arrives through textChanged, and
    // "written" goes through the setter, whose setText() raises textChanged in turn.
    auto subscription = text.asObservable().subscribe([&](const QString& v) { seen.push_back(v); }, {}, [&] { completed = true; });
    edit->setText(QStringLiteral("typed"));
    text.onNext(QStringLiteral("written"));
    EXPECT_EQ(edit->text(), QStringLiteral("written"));
    EXPECT_EQ(seen, (std::vector<QString>{"start", "typed", "written"}));
    // Destroying the widget ends the stream, which is how subscribers learn that it is gone.
    edit.reset();
    EXPECT_TRUE(completed);
    // Nothing is asserted afterwards: the write only has to return without touching the destroyed
    // widget.
    text.onNext(QStringLiteral("after the widget is gone"));
}
