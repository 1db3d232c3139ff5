/*
 * Drives a TooltipButton with pointer moves and clicks in a test scene and checks its tooltip and
 * its taps. The fixture puts a test scheduler in place, builds the button in the scene and counts
 * taps, so the tests decide exactly how much of the opening delay has passed. The tooltip is
 * looked up as a popover among the button's children, and its text is read from the controller
 * inside it. The tests cover timing and closing, a text that follows a flag, and which presses
 * count as taps.
 */
#include "PointerScene.h"
#include "Rivulo/StartRivulo.h"
#include "Rivulo/TooltipViewController.h"
#include "UI/TooltipButton.h"
#include "kit/Popover.h"
#include "rx/BehaviorSubject.h"
#include "rx/DisposeBag.h"
#include "rx/Schedulers.h"

#include <gtest/gtest.h>

using namespace velora;
using namespace std::chrono_literals;
using test::PointerScene;

namespace {

class TooltipButtonTest : public ::testing::Test {
protected:
    TooltipButtonTest()
    {
        startRivulo();
        button = new TooltipButton(scene.content);
        button->setGeometry(150, 100, 100, 30);
        button->setTitle(QStringLiteral("Add"));
        button->show();
        button->tap().subscribe([this](const rx::Unit&) { ++taps; }).disposed(bag);
    }

    void hover() { scene.moveTo(PointerScene::centre(*button)); }
    // This point lies outside the button, which covers x from 150 and y from 100.
    void leave() { scene.moveTo(QPoint(20, 20)); }
    kit::Popover* popover() const { return button->findChild<kit::Popover*>(); }
    bool tooltipShown() const { return popover() && popover()->isShown(); }
    QString tooltipText() const
    {
        // The popover is used without a null check, so a test must first assert that the tooltip
        // is shown. A controller of another type gives an empty text.
        auto tooltip = std::dynamic_pointer_cast<TooltipViewController>(popover()->contentViewController());
        return tooltip ? tooltip->infoString() : QString();
    }

    // Member order matters: the scheduler and its scope exist before the scene and the button, and
    // are destroyed after them.
    rx::TestSchedulerPtr scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope{scheduler};
    PointerScene scene;
    TooltipButton* button = nullptr;
    int taps = 0;
    rx::DisposeBag bag;
};

} // namespace

TEST_F(TooltipButtonTest, AFixedTooltipOpensHalfASecondAfterEnteringAndClosesOnExitOrClick)
{
    button->setTooltip(QStringLiteral("Add to Roll"), kit::RectEdge::MaxY);
    hover();
    // 499 ms and then 1 ms more pin the delay to exactly 500 ms.
    scheduler->advanceBy(499ms);
    EXPECT_FALSE(tooltipShown());
    scheduler->advanceBy(1ms);
    ASSERT_TRUE(tooltipShown());
    EXPECT_EQ(tooltipText(), QStringLiteral("Add to Roll"));
    // Edge 3 is the bottom side: the tooltip hangs under the button.
    const QRect buttonOnScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
    // Both sides are in screen coordinates. QRect::bottom() is top + height - 1, so for this
    // button of height 30 it is the last row, top + 29.
    EXPECT_GE(popover()->window()->geometry().top(), buttonOnScreen.bottom());

    leave();
    // The clock has not moved since the pointer left, so closing may not wait for a timer.
    EXPECT_FALSE(tooltipShown());

    hover();
    scheduler->advanceBy(500ms);
    ASSERT_TRUE(tooltipShown());
    scene.click(PointerScene::centre(*button));
    EXPECT_FALSE(tooltipShown());
    EXPECT_EQ(taps, 1);

    // Hiding the button takes its tooltip along.
    leave();
    // The click left the pointer on the button; only after moving away does a new move count as
    // entering.
    hover();
    scheduler->advanceBy(500ms);
    ASSERT_TRUE(tooltipShown());
    button->hide();
    EXPECT_FALSE(tooltipShown());
    button->show();

    // Leaving before the delay: it never opens.
    leave();
    hover();
    scheduler->advanceBy(300ms);
    leave();
    // 300 ms + 1 s is well past the delay, so an opening that was still pending would show here.
    scheduler->advanceBy(1s);
    EXPECT_FALSE(tooltipShown());
}

TEST_F(TooltipButtonTest, AFlagTooltipShowsTheTextOfTheLatestValueAndFollowsIt)
{
    rx::BehaviorSubject<bool> inRoll(false);
    button->setTooltip(inRoll.asObservable(), QStringLiteral("Remove from Roll"), QStringLiteral("Add to Roll"),
                       kit::RectEdge::MaxY);
    inRoll.onNext(true);
    // Gives a value delivered through the scheduler time to arrive before the pointer enters.
    scheduler->advanceBy(1ms);
    hover();
    scheduler->advanceBy(500ms);
    ASSERT_TRUE(tooltipShown());
    EXPECT_EQ(tooltipText(), QStringLiteral("Remove from Roll"));

    inRoll.onNext(false);
    scheduler->advanceBy(1ms);
    // The tooltip stays open while its text changes, with no new hover.
    EXPECT_TRUE(tooltipShown());
    EXPECT_EQ(tooltipText(), QStringLiteral("Add to Roll"));
}

TEST_F(TooltipButtonTest, OffDropsClicksAndPressActingTapsOnThePress)
{
    struct Case {
        const char* name;
        bool on;
        bool onPress;
        bool releaseToo;
        int expectedTaps;
    };
    // Without releaseToo the button is let go at (20, 20), outside it: a button acting on release
    // then gets no tap, while one acting on the press has already counted it.
    const Case cases[] = {
        {"on, click", true, false, true, 1},
        {"off, click", false, false, true, 0},
        {"on, press only", true, false, false, 0},
        // Event mask 2 is left mouse down.
        {"acting on press, press only", true, true, false, 1},
        {"off, acting on press", false, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The button and its counter are shared by all cases, so the count starts anew.
        taps = 0;
        button->setOn(c.on);
        button->sendActionOn(c.onPress ? kit::Event::Types(2) : kit::Event::LeftMouseUp);
        const QPoint centre = PointerScene::centre(*button);
        scene.press(centre);
        if (c.releaseToo)
            scene.release(centre);
        else
            scene.release(QPoint(20, 20));
        EXPECT_EQ(taps, c.expectedTaps);
        // A click must leave the on state as it was set; it does not toggle it.
        EXPECT_EQ(button->isOn(), c.on);
    }
}
