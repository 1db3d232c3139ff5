/*
 * Builds basic, decay and spring animations for the engine from plain arguments. Each constructor
 * creates the object for a property, sets the fields that its kind takes, then passes it through
 * one shared helper for delay, autoreverse and completion. The animation is returned without being
 * started; adding it to an object is left to the caller.
 */
#include "Animator/AnimationConstructors.h"

namespace velora {

namespace {

// Delay, autoreverse flag and a completion that ignores stops, as all three constructors set them.
void setCommon(animation::Animation& animation, double delay, bool autoreverses, std::function<void()> completion)
{
    animation.setDelay(animation::Seconds(delay));
    animation.setAutoreverses(autoreverses);
    // An empty function is not wrapped, since calling it at the end would throw
    // std::bad_function_call.
    if (completion) {
        animation.setCompletion([completion = std::move(completion)](bool finished) {
            if (finished)
                completion();
        });
    }
}

} // namespace

std::shared_ptr<animation::BasicAnimation> makeBasicAnimation(
    const QString& property, double duration, double delay, std::optional<animation::Value> fromValue,
    std::optional<animation::Value> toValue, const animation::TimingFunction& timingFunction, bool autoreverses,
    std::function<void()> completionBlock)
{
    auto animation = std::make_shared<animation::BasicAnimation>(property);
    animation->setDuration(animation::Seconds(duration));
    // Animator passes no from value, so that the animation starts from where the property is.
    animation->setFromValue(std::move(fromValue));
    animation->setToValue(std::move(toValue));
    animation->setTimingFunction(timingFunction);
    setCommon(*animation, delay, autoreverses, std::move(completionBlock));
    return animation;
}

std::shared_ptr<animation::DecayAnimation> makeDecayAnimation(
    const QString& property, double delay, std::optional<animation::Value> fromValue,
    std::optional<animation::Value> velocity, double deceleration, bool autoreverses,
    std::function<void()> completionBlock)
{
    auto animation = std::make_shared<animation::DecayAnimation>(property);
    animation->setFromValue(std::move(fromValue));
    animation->setVelocity(std::move(velocity));
    // At the context's default of 0.998 kept per millisecond, about 13.5% of the velocity is left
    // after one second (0.998 to the power 1000).
    animation->setDeceleration(deceleration);
    setCommon(*animation, delay, autoreverses, std::move(completionBlock));
    return animation;
}

std::shared_ptr<animation::SpringAnimation> makeSpringAnimation(
    const QString& property, double delay, std::optional<animation::Value> fromValue,
    std::optional<animation::Value> toValue, std::optional<animation::Value> velocity, double springBounciness,
    double springSpeed, bool autoreverses, std::function<void()> completionBlock)
{
    auto animation = std::make_shared<animation::SpringAnimation>(property);
    animation->setFromValue(std::move(fromValue));
    animation->setToValue(std::move(toValue));
    animation->setVelocity(std::move(velocity));
    // No duration is taken here, unlike the basic constructor; bounciness and speed shape the
    // motion instead.
    animation->setSpringBounciness(springBounciness);
    animation->setSpringSpeed(springSpeed);
    setCommon(*animation, delay, autoreverses, std::move(completionBlock));
    return animation;
}

} // namespace velora
