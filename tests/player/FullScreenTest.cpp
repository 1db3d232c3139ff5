/*
 * Checks how full-screen changes travel as named notifications: which names parse, when the
 * detector posts them, and which ones the controller turns into an event. All posting goes through
 * the one default notification centre, so a listener has to be subscribed before the code under
 * test posts. A flag and a subject take the place of a real screen, so each check happens exactly
 * when a test asks for it.
 */
#include "foundation/NotificationCenter.h"
#include "kit/Notifications.h"
#include "player/FullScreenController.h"
#include "player/FullScreenDetector.h"
#include "player/FullScreenDetectorNotifications.h"
#include "rx/PublishSubject.h"
#include "rx/Rx.h"

#include <gtest/gtest.h>

using namespace velora;

namespace {

const QString enter = QStringLiteral("com.oxlune.Velora.switchedToFullScreenApp");
const QString exitName = QStringLiteral("com.oxlune.Velora.switchedToRegularSpace");

// Records the detector's notifications as "enter" / "exit".
struct Posted {
    QStringList names;
    rx::DisposeBag bag;
    // The callbacks hold this, so the object must stay where it was built. The bag is declared
    // after names and so is destroyed first, while the list it feeds still exists.
    Posted()
    {
        for (const QString& name : {enter, exitName})
            NotificationCenter::defaultCenter()
                .notifications(name)
                .subscribe([this](const Notification& n) { names.append(n.name == enter ? "enter" : "exit"); })
                .disposed(bag);
    }
};

} // namespace

TEST(FullScreenDetectorNotifications, OnlyTheTwoNamesParse)
{
    EXPECT_EQ(fullScreenDetectorNotificationFromString(enter), FullScreenDetectorNotifications::applicationDidEnterFullScreen);
    EXPECT_EQ(fullScreenDetectorNotificationFromString(exitName), FullScreenDetectorNotifications::applicationDidExitFullScreen);
    // Matching is exact: the second name differs from the exit name only in the case of one
    // letter, and the third lacks the prefix.
    for (const char* other : {"", "com.oxlune.velora.switchedToRegularSpace", "switchedToFullScreenApp"})
        EXPECT_FALSE(fullScreenDetectorNotificationFromString(other)) << other;
}

TEST(FullScreenDetector, PostsAtLaunchAndOnTransitionsOnly)
{
    // In the third row the launch state is false and posts nothing; of the checks false, true,
    // true, false, false, the second posts "enter" and the fourth "exit", and the repeats are
    // silent.
    const struct {
        bool atLaunch;
        std::vector<bool> later;
        QStringList expected;
    } cases[] = {
        {false, {}, {}},
        {true, {}, {"enter"}},
        {false, {false, true, true, false, false}, {"enter", "exit"}},
        {true, {false, true}, {"enter", "exit", "enter"}},
    };
    for (const auto& c : cases) {
        Posted posted;
        bool fullScreen = c.atLaunch;
        rx::PublishSubject<rx::Unit> checks;
        FullScreenDetector detector([&] { return fullScreen; }, checks.asObservable());
        NotificationCenter::defaultCenter().post(kit::notification::applicationDidFinishLaunching);
        for (const bool state : c.later) {
            fullScreen = state;
            checks.onNext({});
        }
        EXPECT_EQ(posted.names, c.expected) << posted.names.join(",").toStdString();
    }
}

TEST(FullScreenController, FiresForEveryReturnFromFullScreenWhoeverPostsIt)
{
    FullScreenController controller;
    int fired = 0;
    rx::DisposeBag bag;
    controller.applicationDidExitFullScreen().subscribe([&](const Notification&) { ++fired; }).disposed(bag);
    QObject window, stranger;
    auto& center = NotificationCenter::defaultCenter();
    center.post(kit::notification::windowDidExitFullScreen, &window);
    center.post(exitName, &stranger);
    center.post(exitName);
    center.post(enter);
    center.post(QStringLiteral("NSWindowDidEnterFullScreenNotification"), &window);
    // The three are the window's own exit and the exit name posted with and without a sender;
    // neither enter notification counts.
    EXPECT_EQ(fired, 3);
}
