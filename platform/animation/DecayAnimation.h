#pragma once

#include "animation/Animation.h"

#include <optional>

namespace velora::animation {

// Starts with a velocity that falls by `deceleration` every millisecond, and comes to rest
// where that takes it: a decay has no target of its own. It ends once every component is
// within the property's threshold of its rest.
class DecayAnimation final : public PropertyAnimation {
public:
    explicit DecayAnimation(const QString& property);

    // Unset, the property's value when the animation begins.
    const std::optional<Value>& fromValue() const { return from_; }
    void setFromValue(std::optional<Value> value);
    // Per second, of the property's kind, or a number for every component alike; unset, 0.
    const std::optional<Value>& velocity() const { return velocity_; }
    void setVelocity(std::optional<Value> velocity);
    // The share of the velocity kept per millisecond; fatal outside (0, 1).
    double deceleration() const { return deceleration_; }
    void setDeceleration(double deceleration);

private:
    std::unique_ptr<detail::Track> begin(QObject& target) const override;

    std::optional<Value> from_;
    std::optional<Value> velocity_;
    double deceleration_ = 0.998;
};

} // namespace velora::animation
