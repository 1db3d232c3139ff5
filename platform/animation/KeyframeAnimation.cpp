/*
 * Builds the track that carries a property through its list of values. Values are checked for kind
 * as they are set, while checkTarget judges the list and the key times together, since either can
 * be set first. begin then copies everything into a function from elapsed time to value.
 */
#include "animation/KeyframeAnimation.h"

#include "animation/Property.h"
#include "animation/detail/Track.h"
#include "foundation/Fatal.h"

#include <algorithm>

namespace velora::animation {

KeyframeAnimation::KeyframeAnimation(const QString& property) : PropertyAnimation(property)
{
}

void KeyframeAnimation::setValues(std::vector<Value> values)
{
    for (const auto& value : values)
        property().checkValue(value);
    values_ = std::move(values);
}

void KeyframeAnimation::setDuration(Seconds duration)
{
    duration_ = std::max(duration, Seconds::zero());
}

void KeyframeAnimation::checkTarget(const QObject& target) const
{
    PropertyAnimation::checkTarget(target);
    if (values_.empty())
        fatal(QStringLiteral("A keyframe animation of \"%1\" has no values").arg(property().name()));
    if (keyTimes_.empty())
        return;
    const bool rising = std::is_sorted(keyTimes_.begin(), keyTimes_.end());
    if (keyTimes_.size() != values_.size() || !rising || keyTimes_.front() < 0 || keyTimes_.back() > 1)
        fatal(QStringLiteral("A keyframe animation of \"%1\" needs one key time per value, rising from 0 to 1")
                  .arg(property().name()));
}

std::unique_ptr<detail::Track> KeyframeAnimation::begin(QObject&) const
{
    std::vector<detail::Vector> points;
    for (const auto& value : values_)
        points.push_back(detail::toVector(value));
    std::vector<double> times = keyTimes_;
    if (times.empty()) {
        // At least 1, so a single value gets time 0 instead of 0 / 0; three values get 0, 0.5 and
        // 1.
        const auto last = double(std::max<std::size_t>(points.size() - 1, 1));
        for (std::size_t i = 0; i < points.size(); ++i)
            times.push_back(double(i) / last);
    }
    return std::make_unique<detail::PropertyTrack>(
        property(), duration_, [points, times, duration = duration_, timing = timing_](Seconds at) {
            // A zero duration cannot be divided by; it goes straight to the last value.
            const double progress = duration > Seconds::zero() ? timing(at / duration) : 1.0;
            // The first key time after `progress`; before the first or after the last value, hold it.
            const auto next = std::upper_bound(times.begin(), times.end(), progress);
            if (next == times.begin())
                return points.front();
            if (next == times.end())
                return points.back();
            const auto i = std::size_t(next - times.begin());
            // upper_bound puts progress at or after times[i - 1] and before times[i], so the span
            // is above 0 even where key times repeat. With times 0, 0.25 and 1, progress 0.4 gives
            // i = 2, span 0.75 and fraction 0.2.
            const double span = times[i] - times[i - 1];
            return detail::interpolate(points[i - 1], points[i], (progress - times[i - 1]) / span);
        });
}

} // namespace velora::animation
