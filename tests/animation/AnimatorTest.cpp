/*
 * Checks how an Animator turns its AnimationContext into an animation of the engine.
 * pop_animator() gives the animator that belongs to an object; a test sets a context on it and
 * calls provideAnimation() with a property, a target value and the object. It then either looks up
 * the resulting animation under the property's name and reads its settings, or moves the virtual
 * clock and watches the constraint. Callbacks made by record() add their name to calls, which
 * shows which blocks ran and in what order.
 */
#include "AnimationFixture.h"

#include "Animator/AnimationConstructors.h"
#include "Animator/Animator.h"
#include "animation/Engine.h"
#include "animation/Property.h"

#include <string>

using namespace velora;
using namespace velora::animation;
using velora::test::AnimationTest;

namespace {

// Serves both as the property to animate and as the key under which provideAnimation() registers
// the animation.
const QString kConstant = QString::fromLatin1(properties::layoutConstraintConstant);

class AnimatorTest : public AnimationTest {
protected:
    kit::LayoutConstraint constraint;
    // Must be declared after constraint, which it is looked up from.
    Animator& animator = pop_animator(constraint);
    std::vector<std::string> calls;

    std::function<void()> record(std::string name)
    {
        // The name is copied into the callback, but calls is reached through this, so the callback
        // is only usable while the fixture exists.
        return [this, name] { calls.push_back(name); };
    }
};

} // namespace

TEST(AnimationContext, AContextMadeWithOnlyAKindHasTheDefaults)
{
    const AnimationContext context{.animationType = AnimationType::spring};
    EXPECT_EQ(context.animationType, AnimationType::spring);
    // The tests that set only a kind rely on these values, such as the 0.6 s duration.
    EXPECT_EQ(context.duration, 0.6);
    EXPECT_EQ(context.delay, 0.0);
    EXPECT_EQ(context.velocity, Value(10.0));
    EXPECT_EQ(context.springBounciness, 4.0);
    EXPECT_EQ(context.springSpeed, 12.0);
    EXPECT_EQ(context.deceleration, 0.998);
    EXPECT_FALSE(context.autoreverses);
    EXPECT_EQ(context.timingFunction, TimingFunction::linear());
    EXPECT_FALSE(context.completionBlock);
    EXPECT_EQ(Animator().context().animationType, AnimationType::basic);
}

TEST_F(AnimatorTest, EachObjectHasOneAnimatorOfItsOwn)
{
    kit::LayoutConstraint other;
    EXPECT_EQ(&pop_animator(constraint), &animator);
    EXPECT_NE(&pop_animator(other), &animator);
    animator.setContext({.animationType = AnimationType::spring});
    EXPECT_EQ(pop_animator(other).context().animationType, AnimationType::basic);
}

// What each kind of context makes of a request: the engine animation under the property's name.
TEST_F(AnimatorTest, TheContextShapesTheEngineAnimation)
{
    const TimingFunction curve(0.25, 1.0, 0.0, 1.0);
    animator.setContext({.animationType = AnimationType::basic, .duration = 0.7, .delay = 0.1, .autoreverses = true,
                         .timingFunction = curve});
    animator.provideAnimation(kConstant, 20.0, constraint);
    // The cast gives null for an animation of another kind, so the check below tests the kind as
    // well as the presence.
    const auto basic = std::dynamic_pointer_cast<BasicAnimation>(animationForKey(constraint, kConstant));
    ASSERT_NE(basic, nullptr);
    EXPECT_EQ(basic->duration(), Seconds(0.7));
    EXPECT_EQ(basic->delay(), Seconds(0.1));
    EXPECT_EQ(basic->timingFunction(), curve);
    EXPECT_TRUE(basic->autoreverses());
    // No start value is set: the engine reads it from the constraint when the animation begins.
    EXPECT_EQ(basic->fromValue(), std::nullopt);
    EXPECT_EQ(basic->toValue(), Value(20.0));

    animator.setContext({.animationType = AnimationType::spring, .velocity = 3.0, .springBounciness = 10, .springSpeed = 5});
    // The same property means the same key, so this animation takes the place of the basic one,
    // and the decay below takes the place of this one.
    animator.provideAnimation(kConstant, -50.0, constraint);
    const auto spring = std::dynamic_pointer_cast<SpringAnimation>(animationForKey(constraint, kConstant));
    ASSERT_NE(spring, nullptr);
    EXPECT_EQ(spring->toValue(), Value(-50.0));
    EXPECT_EQ(spring->velocity(), Value(3.0));
    EXPECT_EQ(spring->springBounciness(), 10);
    EXPECT_EQ(spring->springSpeed(), 5);

    // Velocity has to be cleared explicitly, since leaving it out would give the default of 10.
    animator.setContext({.animationType = AnimationType::decay, .velocity = std::nullopt, .deceleration = 0.99});
    animator.provideAnimation(kConstant, 0.0, constraint);
    const auto decay = std::dynamic_pointer_cast<DecayAnimation>(animationForKey(constraint, kConstant));
    ASSERT_NE(decay, nullptr);
    EXPECT_EQ(decay->velocity(), std::nullopt);
    EXPECT_EQ(decay->deceleration(), 0.99);
}

TEST_F(AnimatorTest, TheContextsCompletionRunsBeforeTheCallsAndNeitherWhenStopped)
{
    animator.setContext({.animationType = AnimationType::basic, .duration = 0.32, .completionBlock = record("context")});
    animator.provideAnimation(kConstant, 100.0, constraint, record("call"));
    at(160);
    // Replaced before its end: neither completion runs for it.
    animator.provideAnimation(kConstant, 0.0, constraint, record("second call"));
    EXPECT_TRUE(calls.empty());
    // The replacement began at 160 and lasts 320 ms, so it ends here.
    at(480);
    EXPECT_EQ(calls, (std::vector<std::string>{"context", "second call"}));
    EXPECT_DOUBLE_EQ(constraint.constant(), 0);
}

TEST_F(AnimatorTest, TheCompletionOfTheContextHeldAtTheEndIsTheOneThatRuns)
{
    animator.setContext({.animationType = AnimationType::basic, .duration = 0.32, .completionBlock = record("old")});
    animator.provideAnimation(kConstant, 100.0, constraint);
    at(160);
    // The animator's context is consulted for its completion when the animation ends, not when it
    // is added. The swap at 160 therefore makes "new" run at 320, while the duration of 5 s has no
    // effect on the animation already running.
    animator.setContext({.animationType = AnimationType::basic, .duration = 5, .completionBlock = record("new")});
    at(320);
    EXPECT_EQ(calls, std::vector<std::string>{"new"});
    // The running animation kept its own duration.
    EXPECT_DOUBLE_EQ(constraint.constant(), 100);
}

TEST_F(AnimatorTest, AContextOfKindNoneSetsTheValueWithoutCompletions)
{
    animator.setContext({.animationType = AnimationType::none, .duration = 5, .delay = 5, .completionBlock = record("context")});
    // The last argument is a block that runs inside this call, before the animation is added, so
    // "prior" is recorded although the clock hasn't moved.
    animator.provideAnimation(kConstant, 42.0, constraint, record("call"), [&] {
        calls.push_back("prior");
        EXPECT_EQ(animationForKey(constraint, kConstant), nullptr) << "the prior block runs before the add";
    });
    EXPECT_EQ(calls, std::vector<std::string>{"prior"});
    // Duration and delay of 5 s are ignored: the value is there at the first frame, without time
    // passing.
    at(0);
    EXPECT_DOUBLE_EQ(constraint.constant(), 42);
    at(10000);
    EXPECT_EQ(calls, std::vector<std::string>{"prior"});
}

// The delay counts from the request; as an absolute begin time it would have been long past.
TEST_F(AnimatorTest, TheDelayCountsFromNow)
{
    at(1000);
    animator.setContext({.animationType = AnimationType::basic, .duration = 0.32, .delay = 0.2});
    animator.provideAnimation(kConstant, 100.0, constraint, record("done"));
    at(1199);
    EXPECT_DOUBLE_EQ(constraint.constant(), 0);
    // The run starts at 1000 + 200 = 1200, so 1360 is half of its 320 ms and 1520 its end.
    at(1360);
    EXPECT_DOUBLE_EQ(constraint.constant(), 50);
    at(1520);
    EXPECT_EQ(calls, std::vector<std::string>{"done"});
}

TEST_F(AnimatorTest, ConstructedAnimationsCompleteOnlyWhenFinished)
{
    // The callback given to these constructors runs only for a finished animation. The spring is
    // removed after one frame and stays silent; the decay is left to come to rest and reports.
    add(constraint, "spring",
        makeSpringAnimation(kConstant, 0, 10.0, 30.0, std::nullopt, 4, 12, false, record("stopped spring")));
    at(16);
    remove(constraint, "spring");
    add(constraint, "decay", makeDecayAnimation(kConstant, 0, std::nullopt, 100.0, 0.998, false, record("decay")));
    at(10000);
    EXPECT_EQ(calls, std::vector<std::string>{"decay"});
}
