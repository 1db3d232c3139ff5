/*
 * Checks when window notifications and the appearance streams of controllers fire, and when they
 * stay silent. The window tests set up a recorder, act on the windows and then compare the
 * recorded lines. The stream tests subscribe to a controller and drive its transitions by hand,
 * without any window. Subscribing has to come first, since past events are not repeated.
 */
#include "kit/Application.h"
#include "kit/Notifications.h"
#include "kit/ViewController.h"
#include "kit/Window.h"
#include "NotificationRecorder.h"
#include "RecordingController.h"

#include <QApplication>
#include "Printers.h"

#include <gtest/gtest.h>

using namespace velora;
using namespace velora::kit;
using velora::test::NotificationRecorder;

namespace {
const QStringList windowNotifications{notification::windowWillClose, notification::windowDidBecomeKey,
                                      notification::windowDidResignKey, notification::windowDidResize};

// Shortens "NSWindowDidResizeNotification ours" to "DidResize ours"; the tag after the name is
// kept.
QString shortName(QString line)
{
    return line.remove(QStringLiteral("NSWindow")).remove(QStringLiteral("Notification"));
}
} // namespace

TEST(WindowNotifications, ArePostedForOurWindowsOnly)
{
    Window ours(QRect(0, 0, 100, 100));
    QWidget foreign;
    foreign.setGeometry(200, 0, 100, 100);
    // Tags are keyed by plain address, and a widget has more than one base class, so the cast
    // states which address is meant.
    NotificationRecorder recorder(windowNotifications, {{static_cast<QObject*>(&ours), "ours"}});

    // The plain widget goes through the same steps as our window. Anything posted for it would
    // appear as a line tagged "?" and break the comparison.
    foreign.show();
    ours.show();
    QApplication::setActiveWindow(&ours);
    // Activating the other widget is what makes our window resign key.
    QApplication::setActiveWindow(&foreign);
    ours.resize(120, 100);
    foreign.resize(120, 100);
    foreign.close();
    ours.close();

    QStringList seen;
    for (const QString& line : recorder.lines)
        seen << shortName(line);
    EXPECT_EQ(seen, (QStringList{"DidBecomeKey ours", "DidResignKey ours", "DidResize ours", "WillClose ours"}));
}

TEST(WindowNotifications, ARefusedCloseIsNotAnnounced)
{
    struct Refusing : WindowDelegate {
        bool windowShouldClose(Window&) override { return false; }
    } delegate;
    Window window(QRect(0, 0, 100, 100));
    window.setDelegate(&delegate);
    window.show();
    NotificationRecorder recorder({notification::windowWillClose}, {});
    window.performClose();
    EXPECT_TRUE(recorder.lines.isEmpty());
}

TEST(AppearanceStreams, FollowTheBaseCallbackWithoutReplayAndCompleteWithTheController)
{
    QStringList log;
    auto controller = std::make_unique<test::RecordingController>("c", log);
    QStringList events;
    bool completed = false;
    rx::DisposeBag bag;
    // The event text includes the controller's log at that moment. It holds "c:didLoad" but not
    // yet "c:willAppear", which the override writes only after calling the base.
    controller->rx().viewWillAppear().subscribe([&](rx::Unit) { events << "willAppear " + log.join(','); }).disposed(bag);
    controller->rx().viewDidAppear().subscribe([&](rx::Unit) { events << "didAppear"; }).disposed(bag);
    controller->rx().viewDidDisappear().subscribe([&](rx::Unit) { events << "didDisappear"; }, {}, [&] { completed = true; })
        .disposed(bag);

    controller->beginAppearanceTransition(true);
    controller->endAppearanceTransition();
    // The event comes once the base callback has run, before the override's own code after it.
    EXPECT_EQ(events, (QStringList{"willAppear c:didLoad", "didAppear"}));

    QStringList late;
    controller->rx().viewDidAppear().subscribe([&](rx::Unit) { late << "didAppear"; }).disposed(bag);
    EXPECT_TRUE(late.isEmpty()) << "nothing is replayed";

    // The bag still holds the subscriptions here, so the completion comes from the controller
    // going away, not from disposal.
    controller.reset();
    EXPECT_TRUE(completed);
}

TEST(AppearanceStreams, AnOverrideThatDoesNotCallUpEmitsNothing)
{
    struct Silent : ViewController {
        // The stream is fed by the base callback, so an override that skips it silences the stream
        // as well.
        void viewWillAppear() override {}
    } controller;
    int count = 0;
    rx::DisposeBag bag;
    controller.rx().viewWillAppear().subscribe([&](rx::Unit) { ++count; }).disposed(bag);
    controller.beginAppearanceTransition(true);
    EXPECT_EQ(count, 0);
}
