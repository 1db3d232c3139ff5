/*
 * Checks the value curves of the animation kinds: timing functions, springs, decays, keyframes and
 * groups. Most tests build an animation for one property, add it to a layer or constraint under a
 * key, step the virtual clock and compare the value reached with one worked out by hand. Traces
 * keep the values passed on the way, for what the end value cannot show, such as overshoot or
 * slowing down. Completion handlers tell when an animation ended and whether it ran to its end.
 */
#include "AnimationFixture.h"

#include "animation/AnimationGroup.h"
#include "animation/BasicAnimation.h"
#include "animation/DecayAnimation.h"
#include "animation/Engine.h"
#include "animation/KeyframeAnimation.h"
#include "animation/Property.h"
#include "animation/SpringAnimation.h"
#include "animation/TimingFunction.h"
#include "kit/Layer.h"

#include <algorithm>
#include <cmath>

using namespace velora;
using namespace velora::animation;
using velora::test::AnimationTest;
using velora::test::Completions;
using velora::test::ConstantTrace;

namespace {

constexpr char kKey[] = "kind";

// Every x position a layer takes, one per frame that moved it.
struct PositionTrace {
    explicit PositionTrace(kit::Layer& layer)
    {
        // The handler holds the address of this trace, so the trace must not be copied or moved
        // while the layer can still change. Changes made before the trace exists are not recorded,
        // which lets a test set the starting position first.
        QObject::connect(&layer, &kit::Layer::changed, &layer, [this, &layer] { values.push_back(layer.position().x()); });
    }
    std::vector<double> values;
};

struct CurvePoint {
    const char* name;
    TimingFunction timing;
    double time;
    double progress;
};

// Timing functions are plain functions of time, so this suite needs neither the fixture nor its
// clock.
class Timing : public ::testing::TestWithParam<CurvePoint> {};

struct SpringCase {
    double bounciness;
    bool overshoots;
};

// GoogleTest finds this overload through the argument's namespace and uses it to show the
// parameter in its output. It has to stay in the same namespace as SpringCase.
void PrintTo(const SpringCase& spring, std::ostream* out)
{
    *out << "bounciness " << spring.bounciness;
}

void PrintTo(const CurvePoint& point, std::ostream* out)
{
    *out << point.name;
}

// The fixture supplies the clock, so the parameter comes in through WithParamInterface instead of
// TestWithParam, which would bring a second test base class.
class Spring : public AnimationTest, public ::testing::WithParamInterface<SpringCase> {};

class Kinds : public AnimationTest {};

} // namespace

// Reference values of the standard curves, worked out apart from this code.
TEST_P(Timing, FollowsItsCurve)
{
    EXPECT_NEAR(GetParam().timing(GetParam().time), GetParam().progress, 1e-6);
}

// easeIn and easeOut mirror each other: 0.093465 at 0.25 and 0.906535 at 0.75 add up to 1. The
// last two rows lie outside 0 to 1 and must be held at the ends, so -1 gives 0 and 2 gives 1.
INSTANTIATE_TEST_SUITE_P(
    Curves, Timing,
    ::testing::Values(CurvePoint{"linear", TimingFunction::linear(), 0.3, 0.3},
                      CurvePoint{"easeIn", TimingFunction::easeIn(), 0.25, 0.093465},
                      CurvePoint{"easeOut", TimingFunction::easeOut(), 0.75, 0.906535},
                      CurvePoint{"easeInOut", TimingFunction::easeInOut(), 0.1, 0.019722},
                      CurvePoint{"easeInOutMiddle", TimingFunction::easeInOut(), 0.5, 0.5},
                      CurvePoint{"previewFadeEarly", TimingFunction(0.25, 1.0, 0.0, 1.0), 0.1, 0.466678},
                      CurvePoint{"previewFadeMiddle", TimingFunction(0.25, 1.0, 0.0, 1.0), 0.5, 0.98909},
                      CurvePoint{"beforeTheStart", TimingFunction::easeIn(), -1, 0},
                      CurvePoint{"afterTheEnd", TimingFunction::easeOut(), 2, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(Spring, SettlesOnItsTargetAndStaysThere)
{
    kit::LayoutConstraint constraint;
    ConstantTrace trace(constraint);
    Completions done;
    auto spring = std::make_shared<SpringAnimation>(properties::layoutConstraintConstant);
    spring->setToValue(100.0);
    spring->setSpringBounciness(GetParam().bounciness);
    spring->setCompletion(done.handler());
    add(constraint, kKey, spring);

    at(1000);
    // One call with true means that the spring came to its end by itself within the second, and
    // that it reported so once.
    EXPECT_EQ(done.calls, std::vector<bool>{true});
    EXPECT_DOUBLE_EQ(constraint.constant(), 100);
    const double peak = *std::max_element(trace.values.begin(), trace.values.end());
    // The margin of 0.5 keeps a tiny excess over 100 from counting as an overshoot.
    EXPECT_EQ(peak > 100.5, GetParam().overshoots) << peak;

    // An ended spring must stop writing. An unchanged count after 19 more seconds shows this,
    // where the constant alone could hide repeated writes of 100.
    const auto frames = trace.values.size();
    at(20000);
    EXPECT_EQ(trace.values.size(), frames);
    EXPECT_EQ(done.calls.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Spring, ::testing::Values(SpringCase{0, false}, SpringCase{4, true}, SpringCase{10, true}));

// The banner's shake: a spring with a velocity and no target swings and comes back.
TEST_F(Kinds, ASpringWithoutTargetSwingsAndComesBack)
{
    kit::Layer layer;
    layer.setPosition({50, 20});
    PositionTrace trace(layer);
    auto shake = std::make_shared<SpringAnimation>(properties::layerPositionX);
    // With no target value set, the spring returns to the 50 it started from, and the velocity
    // alone pushes it away.
    shake->setVelocity(500.0);
    shake->setSpringBounciness(24);
    add(layer, kKey, shake);

    at(5000);
    ASSERT_FALSE(trace.values.empty());
    const auto [low, high] = std::minmax_element(trace.values.begin(), trace.values.end());
    // The swing has to pass to both sides of 50: first out beyond 60, then back below 45.
    EXPECT_GT(*high, 60);
    EXPECT_LT(*low, 45);
    EXPECT_EQ(layer.position(), QPointF(50, 20));
    // An animation that has ended takes its key off the layer.
    EXPECT_TRUE(animationKeys(layer).isEmpty());
}

TEST_F(Kinds, ADecaySlowsDownToRestWhereItsVelocityTakesIt)
{
    kit::Layer layer;
    PositionTrace trace(layer);
    Completions done;
    auto decay = std::make_shared<DecayAnimation>(properties::layerPositionX);
    decay->setVelocity(1000.0);
    decay->setDeceleration(0.998);
    decay->setCompletion(done.handler());
    add(layer, kKey, decay);

    at(10000);
    EXPECT_EQ(done.calls, std::vector<bool>{true});
    // Velocity 1 px/ms kept at 0.998 per ms: 1 / −ln(0.998) px in all.
    EXPECT_NEAR(layer.position().x(), 1 / -std::log(0.998), 1e-9);
    EXPECT_TRUE(std::is_sorted(trace.values.begin(), trace.values.end()));
    // It slows down: the first second covers more than every later one.
    ASSERT_GT(trace.values.size(), 70u);
    // 62 frames of 16 ms are 992 ms, so index 62 closes roughly the first second. The check above
    // keeps that index in range.
    EXPECT_GT(trace.values[62] - trace.values[0], trace.values.back() - trace.values[62]);
}

TEST_F(Kinds, ADecayWithoutVelocityEndsAtOnce)
{
    kit::Layer layer;
    Completions done;
    auto decay = std::make_shared<DecayAnimation>(properties::layerPositionX);
    decay->setCompletion(done.handler());
    add(layer, kKey, decay);
    // The clock does not move here: with no velocity there is nowhere to go, and the first run of
    // the scheduler already completes the decay.
    at(0);
    EXPECT_EQ(done.calls, std::vector<bool>{true});
}

TEST_F(Kinds, KeyframesPassThroughTheirValuesAtTheirKeyTimes)
{
    kit::Layer even;
    kit::Layer timed;
    auto shake = std::make_shared<KeyframeAnimation>(properties::layerRotation);
    shake->setValues({0.0, 1.0, 0.0, -1.0, 0.0});
    // Without key times the five values are spread evenly, so each of the four steps takes 640 / 4
    // = 160 ms.
    shake->setDuration(std::chrono::milliseconds(640));
    add(even, kKey, shake);
    auto uneven = std::make_shared<KeyframeAnimation>(properties::layerRotation);
    uneven->setValues({0.0, 10.0, 20.0});
    // Key times are fractions of the duration: 10 is due at 0.25 * 640 = 160 ms, and 20 at 640 ms.
    uneven->setKeyTimes({0, 0.25, 1});
    uneven->setDuration(std::chrono::milliseconds(640));
    add(timed, kKey, uneven);

    // The times checked are multiples of 16 ms, so a frame falls on each and the values can be
    // compared exactly. At 80 ms both layers are half-way through their first step.
    at(80);
    EXPECT_DOUBLE_EQ(even.rotation(), 0.5);
    EXPECT_DOUBLE_EQ(timed.rotation(), 5);
    at(160);
    EXPECT_DOUBLE_EQ(even.rotation(), 1);
    at(400);
    // 400 ms is half-way between 160 and 640 ms, hence half-way from 10 to 20.
    EXPECT_DOUBLE_EQ(timed.rotation(), 15);
    at(480);
    EXPECT_DOUBLE_EQ(even.rotation(), -1);
    at(640);
    EXPECT_DOUBLE_EQ(even.rotation(), 0);
    EXPECT_DOUBLE_EQ(timed.rotation(), 20);
}

// The shake of a layer followed by an idle delay, as one group.
TEST_F(Kinds, AGroupRunsItsMembersOnItsOwnClockAndEndsAfterItsDuration)
{
    kit::Layer layer;
    std::vector<std::string> ended;
    auto shake = std::make_shared<KeyframeAnimation>(properties::layerRotation);
    shake->setValues({0.0, 1.0, 0.0});
    shake->setDuration(std::chrono::milliseconds(640));
    shake->setCompletion([&](bool finished) { ended.push_back(finished ? "shake" : "shake stopped"); });
    auto fade = std::make_shared<BasicAnimation>(properties::layerOpacity);
    fade->setToValue(0.0);
    fade->setTimingFunction(TimingFunction::linear());
    // The delay counts from the start of the group: the fade runs from 320 to 640 ms and is at
    // half opacity at 480 ms.
    fade->setDelay(std::chrono::milliseconds(320));
    fade->setDuration(std::chrono::milliseconds(320));
    auto group = std::make_shared<AnimationGroup>();
    group->setAnimations({shake, fade});
    group->setDuration(std::chrono::milliseconds(960));
    group->setCompletion([&](bool finished) { ended.push_back(finished ? "group" : "group stopped"); });
    add(layer, kKey, group);

    at(320);
    EXPECT_DOUBLE_EQ(layer.rotation(), 1);
    EXPECT_DOUBLE_EQ(layer.opacity(), 1);
    at(480);
    EXPECT_DOUBLE_EQ(layer.opacity(), 0.5);
    at(800);
    EXPECT_DOUBLE_EQ(layer.rotation(), 0);
    EXPECT_DOUBLE_EQ(layer.opacity(), 0);
    // Both members reached their last values at 640 ms and hold them, yet the shake's completion
    // waits for the group to end at 960 ms. It then comes before the group's own.
    EXPECT_TRUE(ended.empty());
    at(960);
    EXPECT_EQ(ended, (std::vector<std::string>{"shake", "group"}));
}

using KindsDeathTest = Kinds;

// GoogleTest runs suites whose names end in DeathTest ahead of the others, hence the alias. The
// statement inside EXPECT_DEATH runs in a child process, so the abort leaves this one running.
TEST_F(KindsDeathTest, MalformedKindsAreFatal)
{
    // The upper bound itself is refused: at 1.0 the velocity would never fall and the decay would
    // have no end.
    EXPECT_DEATH(DecayAnimation(properties::layerPositionX).setDeceleration(1.0),
                 "A decay's deceleration must lie between 0 and 1, not 1");
    kit::Layer layer;
    auto keyframes = std::make_shared<KeyframeAnimation>(properties::layerRotation);
    keyframes->setValues({0.0, 1.0});
    // Three key times for two values. The setters accept this in either order; the mismatch is
    // reported when the animation is added.
    keyframes->setKeyTimes({0, 0.5, 1});
    EXPECT_DEATH(add(layer, kKey, keyframes), "needs one key time per value");
    EXPECT_DEATH(add(layer, kKey, std::make_shared<KeyframeAnimation>(properties::layerRotation)), "has no values");
    EXPECT_DEATH(SpringAnimation(properties::layerPosition).setVelocity(QSizeF(1, 1)),
                 "\"layer.position\" takes a point, not a size");
}
