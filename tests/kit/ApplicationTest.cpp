/*
 * Drives the shared Application and checks what it passes on to event monitors, to its delegate
 * and to listeners for its notifications. Monitor tests send clicks through a native window and
 * compare what the monitor saw with what the button received. Delegate tests register a recording
 * delegate, and those that run the event loop queue the work that ends it before the loop is left
 * to itself. As the application is shared between tests, monitors and delegates are tied to scopes
 * that take them back.
 */
#include "kit/Application.h"
#include "kit/Notifications.h"
#include "kit/Window.h"
#include "NotificationRecorder.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include "Printers.h"

#include <gtest/gtest.h>

using namespace velora;
using namespace velora::kit;
using velora::test::NotificationRecorder;

namespace {

// A shown window filled by one button; clicks counts the presses that get through to it, so a
// swallowed event shows as a missing count.
struct ButtonWindow : ::testing::Test {
    Window window{QRect(0, 0, 200, 100)};
    QPushButton* button = new QPushButton("Go");
    int clicks = 0;

    void SetUp() override
    {
        window.setContentView(button);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        window.show();
    }
    void click(Qt::KeyboardModifiers modifiers = {})
    {
        const QPoint centre = button->mapTo(&window, button->rect().center());
        // Goes to the window handle and not to the button, so that Qt delivers it from the window
        // down as it does a real click. That is why the button's centre is first mapped to window
        // coordinates.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, modifiers, centre);
    }
};

// Records the callbacks and ends the run from the launch callback as the test says.
struct Delegate : ApplicationDelegate {
    QObject lifetime;   // work queued for the delegate dies with it
    QStringList calls;
    std::function<void()> onLaunch;
    bool terminateAfterLastWindow = false;

    void applicationDidFinishLaunching() override
    {
        calls << "didFinishLaunching";
        if (onLaunch)
            onLaunch();
    }
    void applicationWillTerminate() override { calls << "willTerminate"; }
    bool applicationShouldTerminateAfterLastWindowClosed() override
    {
        calls << "lastWindowClosed";
        return terminateAfterLastWindow;
    }
    bool applicationShouldHandleReopen(bool hasVisibleWindows) override
    {
        // The flag is written as a number: "reopen 0" without a visible window, "reopen 1" with
        // one.
        calls << QStringLiteral("reopen %1").arg(hasVisibleWindows);
        return false;
    }
};

// Ends with 2 a run that nothing terminated by the time the queued work is done, so a failing
// test cannot hang.
void endRunAfterQueuedWork(Delegate& delegate)
{
    // Queued calls are delivered in the order they were posted, so a terminate() queued before
    // this one gets its turn first.
    QMetaObject::invokeMethod(
        &delegate.lifetime,
        [&delegate] {
            if (!delegate.calls.contains("willTerminate"))
                QCoreApplication::exit(2);
        },
        Qt::QueuedConnection);
}

// Declare it after its delegate: it is then destroyed first, and the application never keeps a
// pointer to a delegate that is gone.
struct DelegateScope {
    explicit DelegateScope(ApplicationDelegate* delegate) { Application::shared().setDelegate(delegate); }
    ~DelegateScope() { Application::shared().setDelegate(nullptr); }
};

} // namespace

TEST_F(ButtonWindow, AMonitorSeesTheEventFirstAndMaySwallowIt)
{
    std::vector<Event> seen;
    // The monitor's answer: false swallows the event, true lets it go on to the button.
    bool pass = false;
    {
        // Held in a block of its own, as the end of the handle's life is what removes the monitor.
        LocalEventMonitor monitor = Application::shared().addLocalMonitor(
            Event::LeftMouseDown | Event::LeftMouseUp, [&](const Event& event) {
                seen.push_back(event);
                return pass;
            });
        click(Qt::ControlModifier);
        EXPECT_EQ(clicks, 0);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].type, Event::LeftMouseDown);
        EXPECT_EQ(seen[1].type, Event::LeftMouseUp);
        EXPECT_EQ(seen[0].window, &window);
        // Qt's Control modifier arrives as the kit's command flag.
        EXPECT_TRUE(seen[0].modifierFlags & modifier::command);
        // Press and release may carry the same timestamp, so equality is allowed.
        EXPECT_LE(seen[0].timestamp, seen[1].timestamp);

        pass = true;
        click();
        EXPECT_EQ(clicks, 1);
    }
    click();
    EXPECT_EQ(clicks, 2);
    // Two events from the swallowed click and two from the passed one; the third click came after
    // the block and adds none.
    EXPECT_EQ(seen.size(), 4u) << "a removed monitor sees nothing";
}

TEST_F(ButtonWindow, OnlyTheMonitoredTypesReachAMonitor)
{
    int ups = 0;
    LocalEventMonitor monitor = Application::shared().addLocalMonitor(Event::LeftMouseUp, [&](const Event&) {
        ++ups;
        return true;
    });
    click();
    EXPECT_EQ(ups, 1);
    // Read after the click is over: the current event is still the last one delivered, the
    // release.
    ASSERT_TRUE(Application::shared().currentEvent().has_value());
    EXPECT_EQ(Application::shared().currentEvent()->type, Event::LeftMouseUp);
}

TEST_F(ButtonWindow, AMonitorMayRemoveItselfWhileHandling)
{
    int calls = 0;
    // Declared before it is assigned, so that the handler can capture it and remove it from
    // within.
    LocalEventMonitor monitor;
    monitor = Application::shared().addLocalMonitor(Event::LeftMouseDown, [&](const Event&) {
        ++calls;
        // Removal takes effect for later events only. The answer given after it still counts, so
        // this press reaches the button, and clicks ends at 2 while calls stays at 1.
        monitor.remove();
        return true;
    });
    click();
    click();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(clicks, 2);
}

TEST(ApplicationDelegate, LaunchAndTerminateAreToldOnce)
{
    Delegate delegate;
    DelegateScope scope(&delegate);
    NotificationRecorder recorder({notification::applicationDidFinishLaunching, notification::applicationWillTerminate},
                                  {{static_cast<QObject*>(&Application::shared()), "app"}});
    delegate.onLaunch = [&] {
        // Queued, so that terminate() comes once the launch callback has returned and not from
        // inside it.
        QMetaObject::invokeMethod(qApp, [] { Application::shared().terminate(); }, Qt::QueuedConnection);
        endRunAfterQueuedWork(delegate);
    };
    // A result of 2 would mean that the queued fallback had ended the run.
    EXPECT_EQ(Application::shared().run(), 0);
    EXPECT_EQ(delegate.calls, (QStringList{"didFinishLaunching", "willTerminate"}));
    EXPECT_EQ(recorder.lines, (QStringList{"NSApplicationDidFinishLaunchingNotification app",
                                           "NSApplicationWillTerminateNotification app"}));
}

TEST(ApplicationDelegate, DecidesWhetherTheLastWindowClosingEndsTheProgram)
{
    for (const bool terminate : {false, true}) {
        Delegate delegate;
        delegate.terminateAfterLastWindow = terminate;
        DelegateScope scope(&delegate);
        Window window(QRect(0, 0, 50, 50));
        delegate.onLaunch = [&] {
            window.show();
            window.close();
            endRunAfterQueuedWork(delegate);
        };
        // Here 2 is an expected result: when the delegate declines, nothing terminates the run and
        // the fallback ends it.
        EXPECT_EQ(Application::shared().run(), terminate ? 0 : 2);
        EXPECT_EQ(delegate.calls.count("lastWindowClosed"), 1);
    }
}

TEST(ApplicationDelegate, ReopenAsksWithTheVisibility)
{
    Delegate delegate;
    DelegateScope scope(&delegate);
    Window window(QRect(0, 0, 50, 50));
    Application::shared().reopen();
    window.show();
    Application::shared().reopen();
    EXPECT_EQ(delegate.calls, (QStringList{"reopen 0", "reopen 1"}));
}

TEST(Application, KnowsOurWindowsAndTheKeyWindow)
{
    Window window(QRect(0, 0, 50, 50));
    // A plain Qt widget, not a kit Window: it must stay out of the window list and never count as
    // the key window, even when active.
    QWidget foreign;
    window.show();
    foreign.show();
    EXPECT_TRUE(Application::shared().windows().contains(&window));
    EXPECT_EQ(Application::shared().windows().size(), 1);
    QApplication::setActiveWindow(&window);
    EXPECT_EQ(Application::shared().keyWindow(), &window);
    window.resignKey();
    EXPECT_EQ(Application::shared().keyWindow(), nullptr);
    QApplication::setActiveWindow(&foreign);
    EXPECT_EQ(Application::shared().keyWindow(), nullptr);
}

TEST(ApplicationNotifications, OneScreenChangeIsAnnouncedOnce)
{
    auto& application = Application::shared();
    NotificationRecorder recorder({notification::applicationDidChangeScreenParameters},
                                  {{static_cast<QObject*>(&application), "app"}});
    // What Qt reports when a screen is resized and its panels move with it.
    QScreen* screen = QGuiApplication::primaryScreen();
    // Emitted by hand with the values unchanged; the signals alone have to cause the announcement.
    emit screen->geometryChanged(screen->geometry());
    emit screen->availableGeometryChanged(screen->availableGeometry());
    // Nothing is sent yet. The announcement waits for the event loop, which lets the two signals
    // merge into one.
    EXPECT_TRUE(recorder.lines.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.lines, QStringList{"NSApplicationDidChangeScreenParametersNotification app"});

    emit screen->logicalDotsPerInchChanged(screen->logicalDotsPerInch());
    QCoreApplication::processEvents();
    // A signal after the first announcement starts a new one, so merging does not silence later
    // changes.
    EXPECT_EQ(recorder.lines.size(), 2);
}
