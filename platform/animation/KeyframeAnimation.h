#pragma once

#include "animation/Animation.h"
#include "animation/TimingFunction.h"

#include <vector>

namespace velora::animation {

// Passes through a list of values at set fractions of its duration, in straight lines between
// them; the timing function paces the whole run.
class KeyframeAnimation final : public PropertyAnimation {
public:
    explicit KeyframeAnimation(const QString& property);

    // At least one value, each of the property's kind (fatal otherwise, when added).
    const std::vector<Value>& values() const { return values_; }
    void setValues(std::vector<Value> values);
    // One fraction per value, rising from 0 to 1; empty, the values are spaced evenly.
    const std::vector<double>& keyTimes() const { return keyTimes_; }
    void setKeyTimes(std::vector<double> keyTimes) { keyTimes_ = std::move(keyTimes); }
    Seconds duration() const { return duration_; }
    void setDuration(Seconds duration);
    const TimingFunction& timingFunction() const { return timing_; }
    void setTimingFunction(const TimingFunction& timing) { timing_ = timing; }

private:
    void checkTarget(const QObject& target) const override;
    std::unique_ptr<detail::Track> begin(QObject& target) const override;

    std::vector<Value> values_;
    std::vector<double> keyTimes_;
    Seconds duration_{0.25};
    TimingFunction timing_ = TimingFunction::linear();
};

} // namespace velora::animation
