#pragma once

#include "animation/BasicAnimation.h"
#include "animation/DecayAnimation.h"
#include "animation/SpringAnimation.h"

#include <functional>
#include <memory>
#include <optional>

namespace velora {

// The engine's three animations made in one call. Times are in seconds; the delay counts from
// when the animation is added. An unknown property name is fatal. The completion runs only
// when the animation finishes, never when it is stopped or replaced before its end.

std::shared_ptr<animation::BasicAnimation> makeBasicAnimation(
    const QString& property, double duration, double delay, std::optional<animation::Value> fromValue,
    std::optional<animation::Value> toValue, const animation::TimingFunction& timingFunction, bool autoreverses,
    std::function<void()> completionBlock = {});

// A decay comes to rest where its velocity takes it, so it takes no to value.
std::shared_ptr<animation::DecayAnimation> makeDecayAnimation(
    const QString& property, double delay, std::optional<animation::Value> fromValue,
    std::optional<animation::Value> velocity, double deceleration, bool autoreverses,
    std::function<void()> completionBlock = {});

std::shared_ptr<animation::SpringAnimation> makeSpringAnimation(
    const QString& property, double delay, std::optional<animation::Value> fromValue,
    std::optional<animation::Value> toValue, std::optional<animation::Value> velocity, double springBounciness,
    double springSpeed, bool autoreverses, std::function<void()> completionBlock = {});

} // namespace velora
