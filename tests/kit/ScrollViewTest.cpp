/*
 * Checks where scrolls land and when a user's scroll counts as ended. The fixture puts a scroll
 * view on virtual time, counts didScroll and notes the time of each didEndScroll; a test sends in
 * wheel events, scroll bar drags or calls, steps the clock with at() and compares. Scrolls by code
 * and animations must leave the list of ends empty, while those of the user add to it. Subclasses
 * replace two decisions: which wheel events a view takes, and where its clip view lands.
 */
#include "GridFixture.h"
#include "animation/ImplicitAnimation.h"
#include "Rivulo/ScrollEnabled.h"
#include "Printers.h"
#include "rx/Schedulers.h"
#include "rx/TestScheduler.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace velora;
using namespace std::chrono_literals;
using Phase = kit::WheelEvent::Phase;

namespace {

// Builds an event with precise deltas, which the tests expect to move the offset one for one. A
// negative delta goes forward: -40 raises the offset by 40. With both phases left at None it
// stands for a plain wheel.
kit::WheelEvent wheel(double dx, double dy, Phase phase = Phase::None, Phase momentum = Phase::None)
{
    kit::WheelEvent event;
    event.scrollingDeltaX = dx;
    event.scrollingDeltaY = dy;
    event.hasPreciseScrollingDeltas = true;
    event.phase = phase;
    event.momentumPhase = momentum;
    return event;
}

// A scroll view over a plain document, on virtual time, counting its outputs.
class ScrollViewTest : public ::testing::Test {
protected:
    ScrollViewTest()
    {
        scrollView->resize(400, 300);
        auto* document = new QWidget;
        // In a view of 400 by 300 this leaves vertical offsets from 0 to 2700 and no sideways
        // range.
        document->resize(300, 3000);
        scrollView->setDocumentView(document);
        // Connected after the document is set, so signals from that step are not counted.
        QObject::connect(scrollView.get(), &kit::ScrollView::didScroll, [this] { ++scrolls; });
        QObject::connect(scrollView.get(), &kit::ScrollView::didEndScroll, [this] { ends.push_back(now()); });
        scrollView->show();
    }
    // Takes a time counted from the start of the test, not a step: at(100) followed by at(249)
    // moves on by 149 ms.
    void at(int ms) { scheduler->advanceTo(std::chrono::milliseconds(ms)); }
    int now() const
    {
        return int(std::chrono::duration_cast<std::chrono::milliseconds>(scheduler->now().time_since_epoch()).count());
    }

    rx::TestSchedulerPtr scheduler = rx::TestScheduler::create();
    // Declared before the scroll view, so the virtual scheduler is in place when the view is built
    // and is removed only after the view is gone.
    rx::TestSchedulerScope scope{scheduler};
    std::unique_ptr<kit::ScrollView> scrollView = std::make_unique<kit::ScrollView>();
    int scrolls = 0;
    std::vector<int> ends;
};

TEST_F(ScrollViewTest, OffsetsAndScrollsByCodeStayWithinTheDocument)
{
    EXPECT_EQ(scrollView->contentSize(), QSizeF(300, 3000));
    // The sideways 50 is cut to 0, as there is no range. The offset keeps its fraction, while the
    // document widget sits at the whole pixel -1000.
    scrollView->scroll({50, 1000.25});
    EXPECT_EQ(scrollView->contentOffset(), QPointF(0, 1000.25));
    EXPECT_EQ(scrollView->documentView()->pos(), QPoint(0, -1000));
    // The rectangle is 300 wide, like the document, and not 400 like the view.
    EXPECT_EQ(scrollView->documentVisibleRect(), QRectF(0, 1000.25, 300, 300));
    scrollView->scroll({0, 99999});
    EXPECT_EQ(scrollView->contentOffset(), QPointF(0, 2700));
    EXPECT_EQ(scrollView->verticalScrollBar()->value(), 2700);
    EXPECT_EQ(scrolls, 2);
    // A document that shrinks pulls the offset back.
    scrollView->documentView()->resize(300, 1000);
    // 1000 minus the view's 300 leaves 700 as the furthest offset.
    EXPECT_EQ(scrollView->contentOffset(), QPointF(0, 700));
    EXPECT_EQ(scrolls, 3);
    // Far past the 150 ms after which a user's scroll would have ended.
    at(1000);
    EXPECT_TRUE(ends.empty());
}

TEST_F(ScrollViewTest, AUserScrollEndsAtItsPhaseOrAfterAQuietSpell)
{
    // A wheel without phases: the end comes 150 ms after the last event of the burst.
    scrollView->receiveWheel(wheel(0, -40));
    // The second event comes before the first one's 150 ms are over and starts the wait again: the
    // end is due at 100 + 150 = 250, not at 150.
    at(100);
    scrollView->receiveWheel(wheel(0, -40));
    at(249);
    EXPECT_TRUE(ends.empty());
    at(250);
    EXPECT_EQ(ends, std::vector<int>({250}));
    EXPECT_EQ(scrollView->contentOffset(), QPointF(0, 80));

    // A touchpad gesture ends with its phase, then its momentum ends it again.
    scrollView->receiveWheel(wheel(0, -10, Phase::Began));
    scrollView->receiveWheel(wheel(0, -10, Phase::Changed));
    // 350 ms have passed since the last event. A gesture with phases waits for its Ended phase,
    // however long the fingers rest.
    at(600);
    EXPECT_EQ(ends.size(), 1u);
    scrollView->receiveWheel(wheel(0, 0, Phase::Ended));
    // The end is reported at once, without a step of the clock.
    EXPECT_EQ(ends, std::vector<int>({250, 600}));
    scrollView->receiveWheel(wheel(0, -30, Phase::None, Phase::Began));
    scrollView->receiveWheel(wheel(0, 0, Phase::None, Phase::Ended));
    EXPECT_EQ(ends.size(), 3u);
    // No timer left over from the gesture may add another end.
    at(2000);
    EXPECT_EQ(ends.size(), 3u);
}

TEST_F(ScrollViewTest, ScrollingByCodeOrAnimationNeverEnds)
{
    scrollView->scroll({0, 500});
    // Runs for 250 ms, so 125 is the middle of it. Only the bounds are checked, as the default
    // curve need not be at half the distance then.
    scrollView->scrollAnimated({0, 1500});
    at(125);
    const double halfway = scrollView->contentOffset().y();
    EXPECT_GT(halfway, 500);
    EXPECT_LT(halfway, 1500);
    // A new animation starts where the last one got to.
    scrollView->scrollAnimated({0, 0});
    // One millisecond into the new animation the offset must still be close to where the old one
    // was; a jump to either of its ends would fail.
    at(126);
    EXPECT_NEAR(scrollView->contentOffset().y(), halfway, 5);
    // 125 + 250: the new animation has its full length, counted from its own start.
    at(375);
    EXPECT_EQ(scrollView->contentOffset(), QPointF(0, 0));
    at(2000);
    EXPECT_TRUE(ends.empty());
    EXPECT_GT(scrolls, 5);
}

TEST_F(ScrollViewTest, AnAnimationGroupSetsThePaceOfAScrollAndHearsItsEnd)
{
    bool done = false;
    animation::runAnimationGroup(
        [this](animation::GroupContext& context) {
            context.duration = animation::Seconds(0.5);
            context.timingFunction = animation::TimingFunction::linear();
            scrollView->scrollAnimated({0, 1000});
        },
        [&done] { done = true; });
    at(240);   // a frame of the 16-ms grid
    // At linear pace 240 of 500 ms cover 480 of 1000. As 240 is 15 frames of 16 ms, a frame falls
    // exactly there.
    EXPECT_NEAR(scrollView->contentOffset().y(), 480, 1e-6);
    EXPECT_FALSE(done);
    // 500 is not on the 16-ms grid, yet the scroll must be at its target then and not at the next
    // frame, 512.
    at(500);
    EXPECT_EQ(scrollView->contentOffset(), QPointF(0, 1000));
    EXPECT_TRUE(done);
}

TEST_F(ScrollViewTest, ScrollBarsAndRealWheelEventsAreUserScrolls)
{
    QScrollBar* bar = scrollView->verticalScrollBar();
    // Drags the bar by 30 pixels. The release ends the scroll at once, and the virtual clock still
    // stands at 0.
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, 30));
    QTest::mouseMove(bar, QPoint(bar->width() / 2, 60));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, 60));
    EXPECT_GT(scrollView->contentOffset().y(), 0);
    EXPECT_EQ(ends, std::vector<int>({0}));

    // One notch of a mouse wheel downwards, as the window system delivers it.
    const double before = scrollView->contentOffset().y();
    QWheelEvent notch(QPointF(10, 10), scrollView->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(scrollView->viewport(), &notch);
    // A line counts as 20 pixels, so a notch at three lines moves the offset by 60.
    EXPECT_EQ(scrollView->contentOffset().y(), before + QApplication::wheelScrollLines() * 20);
    // The notch has no phase, so its end comes after the quiet spell.
    at(150);
    EXPECT_EQ(ends.size(), 2u);
}

TEST_F(ScrollViewTest, AWheelWithoutRangeGoesOutwardsUnlessScrollingIsOff)
{
    // A strip that scrolls sideways only, inside the vertical scroll view.
    auto* strip = new kit::ScrollView(scrollView->documentView());
    strip->setGeometry(0, 100, 400, 100);
    auto* cards = new QWidget;
    // 1200 wide in a strip of 400 gives sideways offsets from 0 to 800, and the equal heights
    // leave no vertical range.
    cards->resize(1200, 100);
    strip->setDocumentView(cards);
    // A bar that takes up room would lower the strip's viewport and give it a vertical range after
    // all.
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->show();

    // The larger delta decides the direction. The small vertical part is dropped, not passed to
    // the outer view.
    strip->receiveWheel(wheel(-50, -5));
    EXPECT_EQ(strip->contentOffset(), QPointF(50, 0));
    EXPECT_EQ(scrollView->contentOffset(), QPointF(0, 0));
    // Mostly vertical, so the whole event goes outwards and the strip does not take the 5 either.
    strip->receiveWheel(wheel(-5, -50));
    EXPECT_EQ(strip->contentOffset(), QPointF(50, 0));
    EXPECT_EQ(scrollView->contentOffset(), QPointF(0, 50));

    setScrollEnabled(*scrollView, false);
    strip->receiveWheel(wheel(0, -50));
    EXPECT_EQ(scrollView->contentOffset(), QPointF(0, 50));
    setScrollEnabled(*strip, false);
    strip->receiveWheel(wheel(-50, 0));
    EXPECT_EQ(strip->contentOffset(), QPointF(50, 0));
    // Scrolling by code still works, and switching back on restores the next event.
    scrollView->scroll({0, 10});
    EXPECT_EQ(scrollView->contentOffset(), QPointF(0, 10));
    setScrollEnabled(*strip, true);
    strip->receiveWheel(wheel(-50, 0));
    // The strip kept its 50 while it was off, and the new event adds 50.
    EXPECT_EQ(strip->contentOffset(), QPointF(100, 0));
}

// An override handles sideways scrolls and passes the rest on, as a nested band does.
class SidewaysOnly : public kit::ScrollView {
protected:
    void scrollWheel(const kit::WheelEvent& event) override
    {
        // Equal deltas count as sideways, so an event of zero deltas that only carries a phase
        // stays with this view.
        if (std::abs(event.scrollingDeltaX) >= std::abs(event.scrollingDeltaY))
            kit::ScrollView::scrollWheel(event);
        else
            passWheelOn(event);
    }
};

TEST_F(ScrollViewTest, AnOverrideMayPassEventsOn)
{
    auto* band = new SidewaysOnly;
    band->setParent(scrollView->documentView());
    band->setGeometry(0, 0, 400, 300);
    auto* document = new QWidget;
    document->resize(400, 1000);   // it could scroll down, yet passes vertical events on
    band->setDocumentView(document);
    band->receiveWheel(wheel(0, -30));
    EXPECT_EQ(band->contentOffset(), QPointF(0, 0));
    EXPECT_EQ(scrollView->contentOffset(), QPointF(0, 30));
}

// Wraps around a document of two copies, as an endless credits roll does.
class WrappingClip : public kit::ClipView {
public:
    void scrollToPoint(const QPointF& point) override
    {
        // Half the height is the length of one copy: 1500 for the document of 3000. Without a
        // document it is 0 and the offset stays 0, as fmod by 0 gives no number.
        const double half = documentView() ? documentView()->height() / 2.0 : 0;
        double y = half > 0 ? std::fmod(point.y(), half) : 0;
        // fmod keeps the sign of its first argument, so -30 stays -30 and becomes 1470 here.
        if (y < 0)
            y += half;
        setBoundsOrigin({0, y});
    }
};

TEST_F(ScrollViewTest, AClipOverrideDecidesWhereScrollsLand)
{
    scrollView->setContentView(new WrappingClip);
    // The document must move over to the new clip view; its size would be lost otherwise.
    EXPECT_EQ(scrollView->contentSize(), QSizeF(300, 3000));
    scrollView->contentView()->scrollToPoint({40, 1600});
    EXPECT_EQ(scrollView->contentOffset(), QPointF(0, 100));
    scrollView->contentView()->scrollToPoint({0, -30});
    EXPECT_EQ(scrollView->contentOffset(), QPointF(0, 1470));
}

TEST_F(ScrollViewTest, AnimatedScrollToItemsCentredHorizontallyLandsAtAQuarterSecond)
{
    test::Grid strip({20}, {1280, 400});
    strip.layout->setScrollDirection(kit::ScrollDirection::Horizontal);
    strip.layout->setItemSize({600, 340});
    strip.layout->setMinimumLineSpacing(49.8);
    strip.layout->setSectionInset({0, 100, 0, 100});
    strip.window.show();
    // Runs what is already due, without moving the clock, before the signals are counted.
    at(0);
    int stripEnds = 0;
    QObject::connect(strip.scrollView, &kit::ScrollView::didEndScroll, [&stripEnds] { ++stripEnds; });
    strip.collectionView->scrollToItems({{0, 5}}, kit::CollectionView::CenteredHorizontally, true);
    // The left inset, five items with their spacing and half an item give the centre of item 5;
    // less half of the 1280 wide view that is 100 + 3249 + 300 - 640 = 3009.
    const double target = 100 + 5 * 649.8 + 300 - 640;
    at(249);
    EXPECT_LT(strip.scrollView->contentOffset().x(), target);
    at(250);
    EXPECT_NEAR(strip.scrollView->contentOffset().x(), target, 1e-6);
    // Items follow the visible part: item 0 ends at 700, far to the left of 3009, so its view is
    // gone.
    EXPECT_TRUE(strip.collectionView->item({0, 5}));
    EXPECT_FALSE(strip.collectionView->item({0, 0}));
    at(1000);
    EXPECT_EQ(stripEnds, 0);
}

} // namespace
