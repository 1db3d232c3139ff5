/*
 * Checks how changes made through an animator, an animation group or a layout pass spread over
 * time, and how a display link ticks. The tests step a virtual clock with at(), or through the
 * scheduler itself, then read the geometry or alpha reached. Times given to at() count from the
 * start of the test, not from the latest change, so within a test they must not fall.
 */
#include "AnimationFixture.h"

#include "animation/DisplayLink.h"
#include "animation/ImplicitAnimation.h"
#include "kit/StackView.h"
#include "kit/ViewAlpha.h"
#include "kit/Window.h"

#include <QWidget>
#include <vector>

using namespace velora;
using namespace velora::animation;
using velora::test::AnimationTest;
using namespace std::chrono_literals;

namespace {

class Box : public QWidget {
public:
    QSize sizeHint() const override { return {40, 20}; }
};

using ImplicitAnimationTest = AnimationTest;

TEST_F(ImplicitAnimationTest, AnAnimatorOutsideAGroupTakesAQuarterSecond)
{
    QWidget view;
    view.setGeometry(0, 0, 100, 100);
    kit::setAlphaValue(view, 1);
    animator(view).setFrame(QRect(100, 0, 100, 100));
    animator(view).setAlphaValue(0);
    at(128);   // a frame, just past half-way
    EXPECT_NEAR(view.x(), 52, 2);
    EXPECT_NEAR(kit::alphaValue(view), 0.48, 0.03);
    at(250);
    EXPECT_EQ(view.geometry(), QRect(100, 0, 100, 100));
    EXPECT_DOUBLE_EQ(kit::alphaValue(view), 0);

    kit::Window window(QRect(0, 0, 200, 100));
    const QRect start = window.frame();
    animator(window).setFrame(start.translated(40, 0));
    // The window's change begins at 250 ms, so its quarter second is over at 500 ms.
    at(500);
    EXPECT_EQ(window.frame(), start.translated(40, 0));
}

TEST_F(ImplicitAnimationTest, AGroupRunsItsContextAndCompletesOnceAllHaveEnded)
{
    QWidget first;
    QWidget second;
    int completions = 0;
    runAnimationGroup(
        [&](GroupContext& context) {
            context.duration = 1s;
            context.timingFunction = TimingFunction::linear();
            // The animator takes the duration the context holds at this call, so raising it to 2 s
            // below leaves the first view at 1 s.
            animator(first).setFrame(QRect(100, 0, 10, 10));
            context.duration = 2s;
            animator(second).setFrame(QRect(200, 0, 10, 10));
        },
        [&] { ++completions; });
    EXPECT_EQ(currentGroupContext(), nullptr);
    at(500);
    // Half of 1 s over 100 px and a quarter of 2 s over 200 px both come to 50.
    EXPECT_EQ(first.x(), 50);
    EXPECT_EQ(second.x(), 50);
    at(1000);
    // The first view's second is over, but the completion waits for the longer change.
    EXPECT_EQ(completions, 0);
    at(2000);
    EXPECT_EQ(second.x(), 200);
    EXPECT_EQ(completions, 1);

    // With nothing to animate, the completion still comes, after the changes.
    runAnimationGroup([&](GroupContext&) { EXPECT_EQ(completions, 1); }, [&] { ++completions; });
    // The group has returned, yet its completion is still pending. It comes when the scheduler
    // next runs, even though the clock stays at 2000 ms.
    EXPECT_EQ(completions, 1);
    at(2000);
    EXPECT_EQ(completions, 2);
}

TEST_F(ImplicitAnimationTest, LayoutInAGroupAnimatesOnlyWhereImplicitAnimationIsAllowed)
{
    for (const bool implicit : {true, false}) {
        kit::StackView stack(Qt::Horizontal);
        stack.setSpacing(0);
        auto* gone = new Box;
        auto* moving = new Box;
        stack.addArrangedSubview(gone);
        stack.addArrangedSubview(moving);
        stack.resize(200, 20);
        kit::layoutSubtreeIfNeeded(stack);
        ASSERT_EQ(moving->x(), 40);

        // Both rounds run on one scheduler, so the second does not begin at zero and the times
        // must be measured from here.
        const auto start = scheduler->clock();
        gone->hide();
        runAnimationGroup([&](GroupContext& context) {
            context.duration = 1s;
            context.timingFunction = TimingFunction::linear();
            context.allowsImplicitAnimation = implicit;
            animateLayout(stack);
        });
        // Hiding the first box moves the second from 40 to 0. With implicit animation it is still
        // at 40 here and at 20 after half the second; without it, the layout lands at once.
        EXPECT_EQ(moving->x(), implicit ? 40 : 0);
        scheduler->advanceTo(start + 500ms);
        EXPECT_EQ(moving->x(), implicit ? 20 : 0) << implicit;
        scheduler->advanceTo(start + 1s);
        EXPECT_EQ(moving->x(), 0);
    }
}

TEST_F(ImplicitAnimationTest, ADisplayLinkTicksOnTheAnimationClockWhileRunning)
{
    std::vector<double> frames;
    DisplayLink link([&](double dt) { frames.push_back(dt); });
    EXPECT_FALSE(link.isRunning());
    link.start();
    at(100);
    // Frames come 16 ms apart, so 100 ms holds six of them, the last at 96 ms.
    ASSERT_EQ(frames.size(), 6u);
    for (const double dt : frames)
        EXPECT_NEAR(dt, 0.016, 1e-9);
    link.stop();
    EXPECT_FALSE(link.isRunning());
    at(500);
    EXPECT_EQ(frames.size(), 6u);

    std::vector<double> slow;
    DisplayLink thirty([&](double dt) { slow.push_back(dt); }, 30);
    thirty.start();
    // A second start must not add a second stream of ticks: from 500 to 1500 ms there are still 30
    // frames, not 60.
    thirty.start();
    at(1500);
    ASSERT_EQ(slow.size(), 30u);
    EXPECT_NEAR(slow.front(), 1.0 / 30, 1e-6);
    EXPECT_NEAR(slow.back(), 1.0 / 30, 1e-6);
}

} // namespace
