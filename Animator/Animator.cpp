/*
 * Turns a request for a property and a value into an engine animation, choosing the constructor by
 * the kind in the animator's context, and adds it to the target object. The timing fields are read
 * when the request is made, the completion block only when the animation finishes. A static table
 * keeps one animator per object and drops it when that object is destroyed.
 */
#include "Animator/Animator.h"

#include "Animator/AnimationConstructors.h"
#include "animation/Engine.h"

#include <QObject>
#include <unordered_map>

namespace velora {

Animator::Animator() : context_(std::make_shared<AnimationContext>(AnimationContext{.animationType = AnimationType::basic}))
{
}

Animator::~Animator() = default;

const AnimationContext& Animator::context() const
{
    return *context_;
}

// Assigns into the shared context instead of replacing the pointer, so completions of running
// animations, which hold it weakly, find the new block.
void Animator::setContext(AnimationContext context)
{
    *context_ = std::move(context);
}

void Animator::provideAnimation(const QString& property, const animation::Value& value, QObject& toObject,
                                std::function<void()> withCompletion, std::function<void()> priorBlock)
{
    // Held weakly: once the animator is gone its context's block is skipped, but `withCompletion`
    // still runs.
    auto completion = [current = std::weak_ptr(context_), call = std::move(withCompletion)] {
        if (const auto context = current.lock()) {
            // A copy: the block may give the animator another context.
            if (const auto block = context->completionBlock)
                block();
        }
        if (call)
            call();
    };
    const AnimationContext& c = *context_;
    std::shared_ptr<animation::Animation> made;
    switch (c.animationType) {
    case AnimationType::none:
        made = makeBasicAnimation(property, 0, 0, std::nullopt, value, animation::TimingFunction::linear(), false);
        break;
    case AnimationType::basic:
        made = makeBasicAnimation(property, c.duration, c.delay, std::nullopt, value, c.timingFunction, c.autoreverses,
                                  std::move(completion));
        break;
    case AnimationType::decay:
        made = makeDecayAnimation(property, c.delay, std::nullopt, c.velocity, c.deceleration, c.autoreverses,
                                  std::move(completion));
        break;
    case AnimationType::spring:
        made = makeSpringAnimation(property, c.delay, std::nullopt, value, c.velocity, c.springBounciness,
                                   c.springSpeed, c.autoreverses, std::move(completion));
        break;
    }
    // The animation already has its settings, so a context set by this block affects its
    // completion block but not its timing.
    if (priorBlock)
        priorBlock();
    animation::add(toObject, property, std::move(made));
}

Animator& pop_animator(QObject& object)
{
    static std::unordered_map<const QObject*, std::unique_ptr<Animator>> animators;
    auto found = animators.find(&object);
    if (found == animators.end()) {
        found = animators.emplace(&object, std::make_unique<Animator>()).first;
        // Without the erase, a later object at the same address would inherit this animator and
        // its context.
        QObject::connect(&object, &QObject::destroyed, [](QObject* gone) { animators.erase(gone); });
    }
    return *found->second;
}

} // namespace velora
