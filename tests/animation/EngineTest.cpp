/*
 * Checks the engine that runs the animations. add() registers an animation on a target under a
 * key, frames then write the values in between, and the completion is called with true at the end,
 * or with false when the animation is replaced, removed or loses its target. Values move only when
 * a test advances the virtual clock with at(), and many durations are multiples of 16 ms so that
 * the checked moments fall on frames. Completions and ConstantTrace collect what the engine
 * reported and wrote.
 */
#include "AnimationFixture.h"

#include "animation/BasicAnimation.h"
#include "animation/Engine.h"
#include "animation/Property.h"
#include "kit/LayoutConstraint.h"

#include <QWidget>
#include <memory>

using namespace velora;
using namespace velora::animation;
using velora::test::AnimationTest;
using velora::test::Completions;
using velora::test::ConstantTrace;

namespace {

std::shared_ptr<BasicAnimation> basic(const char* property, Value to, int ms,
                                      TimingFunction timing = TimingFunction::linear())
{
    auto animation = std::make_shared<BasicAnimation>(property);
    animation->setToValue(to);
    animation->setDuration(std::chrono::milliseconds(ms));
    animation->setTimingFunction(timing);
    return animation;
}

constexpr char kKey[] = "slide";

struct SlideCase {
    const char* name;
    int incomingStart;
    TimingFunction timing;
    int incomingAtHalfTime; // 800 px, with the curve's progress at 0.5
};

// Found by googletest through the namespace of SlideCase; without it, failure messages would show
// the struct as raw bytes.
void PrintTo(const SlideCase& slide, std::ostream* out)
{
    *out << slide.name;
}

class Slide : public AnimationTest, public ::testing::WithParamInterface<SlideCase> {};

} // namespace

// A navigation push (or pop) in a container 800 px wide: the incoming view slides into place
// and the outgoing one out in 0.3 s, and only the incoming one's completion ends the step.
TEST_P(Slide, ReachesItsPlaceAtTheEndWithTheCurvesMidpointOnTheWay)
{
    const auto& slide = GetParam();
    QWidget container;
    container.resize(800, 600);
    auto* outgoing = new QWidget(&container);
    auto* incoming = new QWidget(&container);
    outgoing->setGeometry(0, 0, 800, 600);
    incoming->setGeometry(slide.incomingStart, 0, 800, 600);
    // Begin off the frame grid, so that a frame falls exactly half way through.
    at(10);
    Completions done;
    auto in = basic(properties::viewFrame, QRectF(0, 0, 800, 600), 300, slide.timing);
    in->setCompletion(done.handler());
    // The outgoing view travels the same distance in the same direction: for a push it goes from 0
    // to −800 while the other goes from 800 to 0.
    add(*outgoing, "navAnimation", basic(properties::viewFrame, QRectF(-slide.incomingStart, 0, 800, 600), 300, slide.timing));
    add(*incoming, "navAnimation", in);

    // Half of the 300 ms after the start at 10, and also a multiple of 16.
    at(160);
    EXPECT_EQ(incoming->x(), slide.incomingAtHalfTime);
    // The two views stay edge to edge on the way. For the push that is 548 − 800 = −252.
    EXPECT_EQ(outgoing->x(), slide.incomingAtHalfTime - slide.incomingStart);
    // One millisecond before the end; the last frame was at 304, so the view is close to its place
    // but not there.
    at(309);
    EXPECT_TRUE(done.calls.empty());
    EXPECT_NE(incoming->x(), 0);

    at(310);
    EXPECT_EQ(incoming->geometry(), QRect(0, 0, 800, 600));
    EXPECT_EQ(outgoing->x(), -slide.incomingStart);
    EXPECT_EQ(done.calls, std::vector<bool>{true});
    EXPECT_TRUE(animationKeys(*incoming).isEmpty());
    EXPECT_TRUE(animationKeys(*outgoing).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Engine, Slide,
                         ::testing::Values(SlideCase{"push", 800, TimingFunction::easeIn(), 548},   // 800·(1 − 0.3154)
                                           SlideCase{"pop", -800, TimingFunction::easeOut(), -252}), // −800·(1 − 0.6846)
                         [](const auto& info) { return std::string(info.param.name); });

class Engine : public AnimationTest {};

TEST_F(Engine, AReplacedAnimationReportsUnfinishedOnceAndTheNewOneStartsWhereItGotTo)
{
    kit::LayoutConstraint constraint;
    Completions first;
    Completions second;
    auto toHundred = basic(properties::layoutConstraintConstant, 100.0, 960);
    toHundred->setCompletion(first.handler());
    add(constraint, kKey, toHundred);
    at(480);
    ASSERT_DOUBLE_EQ(constraint.constant(), 50);

    auto back = basic(properties::layoutConstraintConstant, 0.0, 960);
    back->setCompletion(second.handler());
    // Adding under a key in use stops the old animation inside this call, so its completion has
    // already run on the next line.
    add(constraint, kKey, back);
    EXPECT_EQ(first.calls, std::vector<bool>{false});
    EXPECT_EQ(animationForKey(constraint, kKey), back);

    at(960);
    // The way back started from 50, not from 100, and is half done after 480 of its 960 ms.
    EXPECT_DOUBLE_EQ(constraint.constant(), 25);
    at(3000);
    EXPECT_DOUBLE_EQ(constraint.constant(), 0);
    EXPECT_EQ(first.calls, std::vector<bool>{false});
    EXPECT_EQ(second.calls, std::vector<bool>{true});
}

TEST_F(Engine, RemovingStopsWhereTheValueGotToAndReportsUnfinished)
{
    kit::LayoutConstraint constraint;
    ConstantTrace trace(constraint);
    Completions done;
    auto animation = basic(properties::layoutConstraintConstant, 100.0, 960);
    animation->setCompletion(done.handler());
    add(constraint, kKey, animation);
    at(240);
    remove(constraint, kKey);
    EXPECT_EQ(done.calls, std::vector<bool>{false});
    // The number of changes so far. It must not grow later, which shows that no frame writes to
    // the constraint after the removal.
    const auto frames = trace.values.size();

    at(2000);
    EXPECT_DOUBLE_EQ(constraint.constant(), 25);
    EXPECT_EQ(trace.values.size(), frames);
    EXPECT_EQ(done.calls, std::vector<bool>{false});
    // Nothing left to run: a clock run to its end returns.
    scheduler->start();
}

TEST_F(Engine, CompletionsMayStartAndStopAnimations)
{
    kit::LayoutConstraint first;
    kit::LayoutConstraint other;
    Completions otherDone;
    auto longRunning = basic(properties::layoutConstraintConstant, 100.0, 5000);
    longRunning->setCompletion(otherDone.handler());
    add(other, kKey, longRunning);

    auto there = basic(properties::layoutConstraintConstant, 100.0, 160);
    // Runs while the engine is handling a frame, and changes its animations in two ways: it reuses
    // the key that has just ended and removes an animation from another target.
    there->setCompletion([&](bool finished) {
        ASSERT_TRUE(finished);
        add(first, kKey, basic(properties::layoutConstraintConstant, 0.0, 160));
        remove(other, kKey);
    });
    add(first, kKey, there);

    at(160);
    EXPECT_DOUBLE_EQ(first.constant(), 100);
    EXPECT_EQ(otherDone.calls, std::vector<bool>{false});
    // The animation added by the completion began at 160 and lasts another 160 ms.
    at(320);
    EXPECT_DOUBLE_EQ(first.constant(), 0);
}

TEST_F(Engine, ATargetThatGoesAwayDropsItsAnimationsWithoutBeingTouched)
{
    auto constraint = std::make_unique<kit::LayoutConstraint>();
    Completions done;
    Completions restarted;
    auto animation = basic(properties::layoutConstraintConstant, 100.0, 960);
    // Needed for the completion below: reset() empties the unique_ptr before it destroys the
    // constraint, so constraint.get() would be null by then.
    kit::LayoutConstraint* target = constraint.get();
    animation->setCompletion([&](bool finished) {
        done.calls.push_back(finished);
        // Starting again on a target being destroyed ends at once, unfinished.
        auto again = basic(properties::layoutConstraintConstant, 0.0, 960);
        again->setCompletion(restarted.handler());
        add(*target, kKey, again);
    });
    add(*constraint, kKey, animation);
    at(100);

    constraint.reset();
    EXPECT_EQ(done.calls, std::vector<bool>{false});
    EXPECT_EQ(restarted.calls, std::vector<bool>{false});
    at(2000);
    EXPECT_EQ(done.calls.size(), 1u);
    // Returns only when no frame is left to run, so a leftover animation would keep it going.
    scheduler->start();
}

TEST_F(Engine, ADelayCountsFromTheAddAndTheStartIsReadWhenItBegins)
{
    kit::LayoutConstraint constraint;
    at(1000);
    auto animation = basic(properties::layoutConstraintConstant, 100.0, 320);
    animation->setDelay(std::chrono::milliseconds(200));
    add(constraint, kKey, animation);
    at(1100);
    // Changes the value during the delay. The animation begins at 1200 and takes 60 as its start,
    // so half way, at 1360, it is at 80. A start read at add() would give 50.
    constraint.setConstant(60);
    at(1199);
    EXPECT_DOUBLE_EQ(constraint.constant(), 60);

    at(1360);
    EXPECT_DOUBLE_EQ(constraint.constant(), 80);
    at(1520);
    EXPECT_DOUBLE_EQ(constraint.constant(), 100);
}

TEST_F(Engine, AnAutoreversingAnimationRunsBackToItsStart)
{
    kit::LayoutConstraint constraint;
    Completions done;
    auto animation = basic(properties::layoutConstraintConstant, 100.0, 480);
    animation->setAutoreverses(true);
    animation->setCompletion(done.handler());
    add(constraint, kKey, animation);
    at(480);
    EXPECT_DOUBLE_EQ(constraint.constant(), 100);
    // The duration covers one direction: 480 ms out and 480 ms back. This is half way back, and
    // the completion waits for the end of the return.
    at(720);
    EXPECT_DOUBLE_EQ(constraint.constant(), 50);
    EXPECT_TRUE(done.calls.empty());
    at(960);
    EXPECT_DOUBLE_EQ(constraint.constant(), 0);
    EXPECT_EQ(done.calls, std::vector<bool>{true});
}

TEST_F(Engine, NothingMovesBeforeTheClockDoes)
{
    kit::LayoutConstraint constraint;
    Completions done;
    auto animation = basic(properties::layoutConstraintConstant, 100.0, 0);
    animation->setCompletion(done.handler());
    add(constraint, kKey, animation);
    // add() itself writes nothing, even for a duration of zero.
    EXPECT_DOUBLE_EQ(constraint.constant(), 0);
    EXPECT_TRUE(done.calls.empty());
    // A zero-length animation lands at the first frame, which is due at once.
    at(0);
    EXPECT_DOUBLE_EQ(constraint.constant(), 100);
    EXPECT_EQ(done.calls, std::vector<bool>{true});
}

using EngineDeathTest = Engine;

TEST_F(EngineDeathTest, WrongNamesTargetsAndKindsAreFatal)
{
    EXPECT_DEATH(BasicAnimation("view.bogus"), "Unknown animatable property \"view.bogus\"");
    kit::LayoutConstraint constraint;
    // The property and its rect are valid together; it is the target that has no such property, so
    // add() is where this fails.
    EXPECT_DEATH(add(constraint, kKey, basic(properties::viewFrame, QRectF(), 100)),
                 "velora::kit::LayoutConstraint cannot animate \"view.frame\"");
    // Fails inside basic(), before there is an animation to add.
    EXPECT_DEATH(basic(properties::viewFrame, QPointF(), 100), "\"view.frame\" takes a rect, not a point");
}
