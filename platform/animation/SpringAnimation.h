#pragma once

#include "animation/Animation.h"

#include <optional>

namespace velora::animation {

// Springs from one value to another, overshooting by its bounciness, and ends once every
// component has come within the property's threshold for good.
//
// The spring is a unit mass on a damped spring: with bounciness b and speed s (both at least
// 0), stiffness = (4 + s)² and damping = 2ζ·√stiffness, where ζ = 1 / (1 + b / 8). Speed 12 and
// bounciness 4 settle a move in about half a second with one small overshoot; bounciness 0 is
// critically damped and does not overshoot.
class SpringAnimation final : public PropertyAnimation {
public:
    explicit SpringAnimation(const QString& property);

    // Unset, the property's value when the animation begins.
    const std::optional<Value>& fromValue() const { return from_; }
    void setFromValue(std::optional<Value> value);
    // Unset, where the animation begins: a spring with a velocity swings and comes back.
    const std::optional<Value>& toValue() const { return to_; }
    void setToValue(std::optional<Value> value);
    // Per second, of the property's kind, or a number for every component alike; unset, 0.
    const std::optional<Value>& velocity() const { return velocity_; }
    void setVelocity(std::optional<Value> velocity);
    double springBounciness() const { return bounciness_; }
    void setSpringBounciness(double bounciness) { bounciness_ = bounciness; }
    double springSpeed() const { return speed_; }
    void setSpringSpeed(double speed) { speed_ = speed; }

private:
    std::unique_ptr<detail::Track> begin(QObject& target) const override;

    std::optional<Value> from_;
    std::optional<Value> to_;
    std::optional<Value> velocity_;
    double bounciness_ = 4;
    double speed_ = 12;
};

} // namespace velora::animation
