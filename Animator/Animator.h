#pragma once

#include "Animator/AnimationContext.h"

#include <QString>
#include <functional>
#include <memory>

class QObject;

namespace velora {

// Turns a request to animate a named property of an object to a value into an engine
// animation, run as the animator's current context says. Main thread only.
class Animator {
public:
    // The default context: basic, with every other field at its default.
    Animator();
    ~Animator();
    Animator(const Animator&) = delete;
    Animator& operator=(const Animator&) = delete;

    const AnimationContext& context() const;
    void setContext(AnimationContext context);

    // Starts an animation of `property` of `toObject` from where it is to `value`, under the
    // property's name as key. When it finishes, the completion of the context the animator
    // holds at that moment runs, then `withCompletion`; neither runs when it is stopped first,
    // nor for a context of kind none, whose animation is a zero-length basic one.
    // `priorBlock` runs once the animation is made, just before it starts.
    void provideAnimation(const QString& property, const animation::Value& value, QObject& toObject,
                          std::function<void()> withCompletion = {}, std::function<void()> priorBlock = {});

private:
    // Shared with the completions of running animations, which may outlive the animator.
    std::shared_ptr<AnimationContext> context_;
};

// The animator of `object`, made on first use and kept until the object goes away.
Animator& pop_animator(QObject& object);

} // namespace velora
