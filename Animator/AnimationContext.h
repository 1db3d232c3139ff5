#pragma once

#include "Animator/AnimationType.h"
#include "animation/TimingFunction.h"
#include "animation/Value.h"

#include <functional>
#include <optional>

namespace velora {

// How an animator's next animations run. Contexts are values: to change how the next
// animations run, give the animator a whole new one. Which fields each kind uses: basic the
// duration, delay, timing function and autoreverses; decay the delay, velocity, deceleration
// and autoreverses; spring the delay, velocity, bounciness, speed and autoreverses; every kind
// but none the completion. Times are in seconds; the delay counts from when the animation is
// made.
// Leaving out the kind draws a missing-initializer warning: it has no default.
struct AnimationContext {
    AnimationType animationType;
    double duration = 0.6;
    double delay = 0.0;
    // Per second; a number stands for every component of the animated value.
    std::optional<animation::Value> velocity = animation::Value(10.0);
    double springBounciness = 4.0;
    double springSpeed = 12.0;
    // The share of a decay's velocity kept per millisecond.
    double deceleration = 0.998;
    bool autoreverses = false;
    animation::TimingFunction timingFunction = animation::TimingFunction::linear();
    // Runs when an animation of an animator holding this context finishes; looked up at the
    // animation's end, so it is the context of that moment that counts.
    std::function<void()> completionBlock = {};
};

} // namespace velora
