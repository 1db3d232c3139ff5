#pragma once

#include "animation/Animation.h"
#include "animation/TimingFunction.h"

#include <optional>

namespace velora::animation {

// Goes from one value to another in a set time, paced by a timing function.
class BasicAnimation final : public PropertyAnimation {
public:
    explicit BasicAnimation(const QString& property);

    // Unset, the property's value when the animation begins.
    const std::optional<Value>& fromValue() const { return from_; }
    void setFromValue(std::optional<Value> value);
    // Unset, where the animation begins: it holds the value for its duration.
    const std::optional<Value>& toValue() const { return to_; }
    void setToValue(std::optional<Value> value);
    Seconds duration() const { return duration_; }
    void setDuration(Seconds duration);
    const TimingFunction& timingFunction() const { return timing_; }
    void setTimingFunction(const TimingFunction& timing) { timing_ = timing; }

private:
    std::unique_ptr<detail::Track> begin(QObject& target) const override;

    std::optional<Value> from_;
    std::optional<Value> to_;
    Seconds duration_{0.25};
    TimingFunction timing_ = TimingFunction::easeInOut();
};

} // namespace velora::animation
