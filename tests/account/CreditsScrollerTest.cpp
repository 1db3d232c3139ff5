/*
 * Checks the endless credits in three layers: a clip view that wraps offsets, a text view that
 * lays the credits out twice, and a scroll view that moves them by itself or by swipes. With two
 * equal copies, the offset can jump back by the height of one copy and show the same lines. Time
 * is virtual, and window notifications and wheel events are fed in by hand, so each test decides
 * exactly what happens when.
 */
#include "account/QAAboutCreditsClipView.h"
#include "account/QAAboutCreditsScrollView.h"
#include "account/QAAboutCreditsView.h"
#include "foundation/NotificationCenter.h"
#include "kit/Notifications.h"
#include "kit/Window.h"
#include "rx/Schedulers.h"
#include "rx/TestScheduler.h"

#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

using namespace velora;
using namespace std::chrono_literals;
using Phase = kit::WheelEvent::Phase;

namespace {

TEST(CreditsClip, OffsetsWrapIntoOneCopyAndStayZeroWithoutCredits)
{
    QAAboutCreditsClipView clip;
    clip.resize(100, 50);
    // Without a document there is no period: nothing wraps, nothing is NaN.
    clip.scrollToPoint({0, 250});
    EXPECT_EQ(clip.preciseBoundsOrigin(), QPointF(0, 0));

    auto* document = new QWidget;
    document->resize(100, 200);
    kit::ScrollView scroll;
    scroll.setContentView(new QAAboutCreditsClipView);
    scroll.setDocumentView(document);
    auto* credits = static_cast<QAAboutCreditsClipView*>(scroll.contentView());
    struct Case {
        QPointF asked, reached;
    };
    // A document of 200 holds two copies, so the period is 100: 250 wraps to 50 and -30 to 70.
    // Exactly -100 ends at 100, the start of the second copy, which looks the same as 0. Sideways
    // movement is dropped, fractions of a pixel survive, and NaN becomes 0.
    const Case cases[] = {{{0, 250}, {0, 50}}, {{0, 100}, {0, 0}}, {{0, -30}, {0, 70}}, {{0, -100}, {0, 100}},
                          {{40, 10}, {0, 10}}, {{0, 12.25}, {0, 12.25}}, {{0, NAN}, {0, 0}}};
    for (const Case& c : cases) {
        credits->scrollToPoint(c.asked);
        EXPECT_EQ(credits->preciseBoundsOrigin(), c.reached) << c.asked.y();
    }
    // A document without height makes the period zero; the offset has to return to 0 instead of
    // becoming NaN.
    document->resize(100, 0);
    credits->scrollToPoint({0, 30});
    EXPECT_EQ(credits->preciseBoundsOrigin(), QPointF(0, 0));
}

TEST(CreditsView, LoadsOnlyANameWithOneDotAndIsTwoCopiesHigh)
{
    // No dot, two dots, a proper name without a file, and no name at all: each leaves the view
    // without text and without size.
    for (const QString& name : {QString("Credits"), QString("Credits.rtfd.old"), QString("Missing.rtfd"), QString()}) {
        QAAboutCreditsView view;
        view.resize(280, 10);
        view.setFilename(name);
        EXPECT_FALSE(view.attributedString()) << name.toStdString();
        EXPECT_EQ(view.intrinsicContentSize(), QSize(0, 0));
    }
    QAAboutCreditsView view;
    view.resize(280, 10);
    view.setFilename(QStringLiteral("Credits.rtfd"));
    ASSERT_TRUE(view.attributedString());
    EXPECT_TRUE(view.attributedString()->string().contains("SQLite"));
    const double copy = view.copyHeight(280);
    EXPECT_GT(copy, 100);
    // Twice the height is rounded up once, at the end: a copy of 150.3 gives 301, not the 302 that
    // two rounded copies would take.
    EXPECT_EQ(view.intrinsicContentSize(), QSize(280, int(std::ceil(2 * copy))));
    // A bad name after a good one also clears the text loaded before.
    view.setFilename(QStringLiteral("Credits"));
    EXPECT_FALSE(view.attributedString());
}

// A scroll view with a 300-pixel "credits" document (two copies: 600) in a window.
struct Scroller : ::testing::Test {
    Scroller()
    {
        window.setContentView(new QWidget);
        auto* document = new QWidget;
        document->resize(200, 600);
        scroll = new QAAboutCreditsScrollView(window.contentView());
        scroll->setGeometry(0, 0, 200, 100);
        scroll->setDocumentView(document);
        window.show();
    }
    double offset() const { return scroll->creditsClip()->preciseBoundsOrigin().y(); }
    // Posted by hand, so the tests do not depend on the window system really giving this window
    // the focus.
    void becomeKey() { NotificationCenter::defaultCenter().post(kit::notification::windowDidBecomeKey, static_cast<QObject*>(&window)); }
    // A negative `dy` moves the credits forward: -25 adds 25 to the offset.
    void wheel(Phase phase, double dy, double dx = 0)
    {
        kit::WheelEvent event;
        event.phase = phase;
        event.scrollingDeltaY = dy;
        event.scrollingDeltaX = dx;
        scroll->receiveWheel(event);
    }

    // The scheduler and its scope come before the window, so the views are made under virtual time
    // and destroyed before it ends.
    rx::TestSchedulerPtr scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope{scheduler};
    kit::Window window{QRect(100, 100, 200, 100)};
    QAAboutCreditsScrollView* scroll = nullptr;
};

TEST_F(Scroller, StartsThreeSecondsAfterBecomingKeyThenMovesTwentyPerSecondAndWraps)
{
    becomeKey();
    // Stops 100 ms short of the three seconds, so that a start too early shows as well as one too
    // late.
    scheduler->advanceBy(2900ms);
    EXPECT_FALSE(scroll->isDisplayLinkRunning());
    EXPECT_EQ(offset(), 0);
    scheduler->advanceBy(100ms);
    EXPECT_TRUE(scroll->autoscrollEnabled());
    EXPECT_TRUE(scroll->isDisplayLinkRunning());
    scheduler->advanceBy(2s);
    // Two seconds at 20 pixels each; half a pixel is allowed for the steps between frames.
    EXPECT_NEAR(offset(), 40, 0.5);
    scheduler->advanceBy(14s);
    // 320 pixels in all: past one copy, on again from its start.
    EXPECT_NEAR(offset(), 20, 0.5);

    window.close();
    scheduler->advanceBy(1ms);
    EXPECT_FALSE(scroll->isDisplayLinkRunning());
}

TEST_F(Scroller, AWindowClosedBeforeTheStartNeverScrolls)
{
    becomeKey();
    scheduler->advanceBy(1s);
    window.close();
    // Well past the three seconds, so a start left pending by the close would have come due.
    scheduler->advanceBy(10s);
    EXPECT_FALSE(scroll->autoscrollEnabled());
    EXPECT_FALSE(scroll->isDisplayLinkRunning());
    EXPECT_EQ(offset(), 0);
}

TEST_F(Scroller, OnlyVerticalSwipesMoveTheCreditsAndPauseTheAutoscroll)
{
    scroll->setAutoscrollEnabled(true);
    scheduler->advanceBy(1ms);
    // Neither event may count: the first belongs to no gesture, and the second goes further
    // sideways (8) than up or down (2).
    wheel(Phase::None, -30);
    wheel(Phase::Began, 2, -8);
    EXPECT_EQ(offset(), 0);
    EXPECT_TRUE(scroll->autoscrollEnabled());

    wheel(Phase::Began, -5);
    EXPECT_FALSE(scroll->autoscrollEnabled());
    // Read after the swipe began, so the check below covers only the two changes, 25 + 10 = 35.
    const double start = offset();
    wheel(Phase::Changed, -25);
    wheel(Phase::Changed, -10);
    EXPECT_NEAR(offset(), start + 35, 0.01);
    // The fingers still rest on the pad; time alone must not start the credits again.
    scheduler->advanceBy(1s);
    EXPECT_FALSE(scroll->isDisplayLinkRunning());
    // The lifting of the fingers carries no movement.
    wheel(Phase::Ended, 0);
    // Movement resumes right after the swipe, without the three-second wait that follows becoming
    // key.
    scheduler->advanceBy(1ms);
    EXPECT_TRUE(scroll->isDisplayLinkRunning());

    wheel(Phase::Began, -5);
    scheduler->advanceBy(1ms);
    EXPECT_FALSE(scroll->isDisplayLinkRunning());
    // A cancelled swipe has to resume the credits too, or they would stand still for good.
    wheel(Phase::Cancelled, 0);
    scheduler->advanceBy(1ms);
    EXPECT_TRUE(scroll->isDisplayLinkRunning());
}

} // namespace
