/*
 * Sends wheel events to the two scrolling views and checks what they report. One helper turns a
 * delta and a phase into a touchpad event or a mouse wheel notch, so both tests describe their
 * input the same way. The swipe test runs a table of event lists and counts the swipes to each
 * side. The scroll view test compares the offset stream with the calls a delegate gets, and moves
 * a test clock to see when a scroll counts as ended.
 */
#include "UI/ReactiveScrollView.h"
#include "UI/ReactiveSwipeView.h"
#include "UI/ScrollViewDelegate.h"
#include "rx/DisposeBag.h"
#include "rx/Schedulers.h"

#include <QApplication>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace velora;
using namespace std::chrono_literals;

namespace {

struct Wheel {
    QPoint delta;
    Qt::ScrollPhase phase = Qt::NoScrollPhase;
};

// Touchpad scrolls carry pixel deltas, mouse wheels only angles.
void send(QWidget& view, const Wheel& wheel)
{
    // The phase alone decides, so a Wheel written without one, such as {{-120, 0}}, goes out as a
    // mouse wheel notch with an empty pixel delta.
    const bool touchpad = wheel.phase != Qt::NoScrollPhase;
    QWheelEvent event(QPointF(10, 10), view.mapToGlobal(QPointF(10, 10)), touchpad ? wheel.delta : QPoint(),
                      touchpad ? wheel.delta * 2 : wheel.delta, Qt::NoButton, Qt::NoModifier, wheel.phase, false);
    QApplication::sendEvent(&view, &event);
}

} // namespace

TEST(ReactiveSwipeView, OneSwipePerGesture)
{
    struct Case {
        const char* name;
        std::vector<Wheel> wheels;
        int left;
        int right;
    };
    // A swipe needs more than 50 px sideways in one gesture: 20 + 20 + 20 = 60 counts once and the
    // later 40 adds nothing, while 25 + 25 = 50 does not count. In the vertical case 70 px
    // sideways lose to 90 px down. A mainly sideways notch is a swipe of its own.
    const Case cases[] = {
        {"a gesture to the left past 50 px, with momentum",
         {{{-20, 2}, Qt::ScrollBegin}, {{-20, 0}, Qt::ScrollUpdate}, {{-20, 0}, Qt::ScrollUpdate},
          {{-40, 0}, Qt::ScrollUpdate}, {{0, 0}, Qt::ScrollEnd}, {{-60, 0}, Qt::ScrollMomentum}},
         1, 0},
        {"a gesture to the right", {{{30, 0}, Qt::ScrollBegin}, {{30, 0}, Qt::ScrollUpdate}, {{0, 0}, Qt::ScrollEnd}}, 0, 1},
        {"two gestures", {{{60, 0}, Qt::ScrollBegin}, {{0, 0}, Qt::ScrollEnd}, {{60, 0}, Qt::ScrollBegin}, {{0, 0}, Qt::ScrollEnd}}, 0, 2},
        {"exactly 50 px", {{{25, 0}, Qt::ScrollBegin}, {{25, 0}, Qt::ScrollUpdate}, {{0, 0}, Qt::ScrollEnd}}, 0, 0},
        {"mostly vertical", {{{40, 50}, Qt::ScrollBegin}, {{30, 40}, Qt::ScrollUpdate}, {{0, 0}, Qt::ScrollEnd}}, 0, 0},
        {"wheel notches", {{{-120, 0}}, {{-120, 0}}, {{120, 0}}, {{0, -120}}, {{30, 120}}}, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReactiveSwipeView view;
        view.resize(300, 200);
        int left = 0;
        int right = 0;
        // Declared after the counters its callbacks write to, so it is destroyed before them.
        rx::DisposeBag bag;
        view.swipeLeft().subscribe([&](const rx::Unit&) { ++left; }).disposed(bag);
        view.swipeRight().subscribe([&](const rx::Unit&) { ++right; }).disposed(bag);
        for (const Wheel& wheel : c.wheels)
            send(view, wheel);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(right, c.right);
    }
}

namespace {

struct RecordingDelegate : ScrollViewDelegate {
    void scrollViewDidScroll(ScrollView& view) override { offsets.push_back(view.contentOffset().y()); }
    void scrollViewDidEndScroll(ScrollView&) override { ++ends; }
    std::vector<double> offsets;
    int ends = 0;
};

} // namespace

TEST(ReactiveScrollView, DidEndScrollOncePerUserScrollAndTheDelegateHearsEveryScroll)
{
    // The scope is set up before the view, so the quiet spell runs on the test clock and no real
    // second passes.
    auto scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope(scheduler);
    ReactiveScrollView view;
    view.resize(300, 200);
    auto* document = new QWidget;
    document->resize(300, 2000);
    view.setDocumentView(document);
    view.show();
    RecordingDelegate delegate;
    view.setDelegate(&delegate);
    int ends = 0;
    std::vector<double> offsets;
    rx::DisposeBag bag;
    view.rx().didEndScroll().subscribe([&](const rx::Unit&) { ++ends; }).disposed(bag);
    view.rx().contentOffset().subscribe([&](const QPointF& offset) { offsets.push_back(offset.y()); }).disposed(bag);

    // A burst of wheel notches is one scroll, ended after a quiet spell.
    send(*view.viewport(), {{0, -120}});
    // No time passes between the notches, so this one falls into the same burst.
    send(*view.viewport(), {{0, -120}});
    scheduler->advanceBy(1s);
    EXPECT_EQ(ends, 1);
    // A touchpad gesture ends with its phase.
    send(*view.viewport(), {{0, -20}, Qt::ScrollBegin});
    send(*view.viewport(), {{0, -20}, Qt::ScrollUpdate});
    send(*view.viewport(), {{0, 0}, Qt::ScrollEnd});
    // The clock moves on after the end phase too: a quiet spell reported on top of it would make
    // the count 3.
    scheduler->advanceBy(1s);
    EXPECT_EQ(ends, 2);
    // Scrolling by code ends nothing.
    view.scroll(QPointF(0, 10));
    scheduler->advanceBy(1s);
    EXPECT_EQ(ends, 2);

    EXPECT_EQ(delegate.ends, 2);
    ASSERT_GE(offsets.size(), 4u);
    EXPECT_EQ(offsets.front(), 0) << "the offset stream starts with the current offset";
    EXPECT_EQ(offsets.back(), 10);
    // The delegate hears changes only, so the starting offset is left out of the comparison.
    EXPECT_EQ(std::vector<double>(offsets.begin() + 1, offsets.end()), delegate.offsets);
}
