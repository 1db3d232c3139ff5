/*
 * Turns two values, a duration and a timing function into a track. Values are checked as they are
 * set, while an unset start is read from the target only when the animation begins.
 */
#include "animation/BasicAnimation.h"

#include "animation/Property.h"
#include "animation/detail/Track.h"

#include <algorithm>

namespace velora::animation {

BasicAnimation::BasicAnimation(const QString& property) : PropertyAnimation(property)
{
}

void BasicAnimation::setFromValue(std::optional<Value> value)
{
    if (value)
        property().checkValue(*value);
    from_ = std::move(value);
}

void BasicAnimation::setToValue(std::optional<Value> value)
{
    if (value)
        property().checkValue(*value);
    to_ = std::move(value);
}

void BasicAnimation::setDuration(Seconds duration)
{
    // A negative duration counts as zero.
    duration_ = std::max(duration, Seconds::zero());
}

std::unique_ptr<detail::Track> BasicAnimation::begin(QObject& target) const
{
    const detail::Vector from = detail::toVector(from_ ? *from_ : property().read(target));
    const detail::Vector to = to_ ? detail::toVector(*to_) : from;
    // The function holds copies, so later setter calls do not reach a running track.
    return std::make_unique<detail::PropertyTrack>(
        property(), duration_, [from, to, duration = duration_, timing = timing_](Seconds at) {
            // A zero duration goes straight to the end value and avoids the division; 0.1 s into
            // 0.25 s asks the timing function for 0.4.
            const double progress = duration > Seconds::zero() ? timing(at / duration) : 1.0;
            return detail::interpolate(from, to, progress);
        });
}

} // namespace velora::animation
