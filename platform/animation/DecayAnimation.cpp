#include "animation/DecayAnimation.h"

#include "animation/Property.h"
#include "animation/detail/Track.h"
#include "foundation/Fatal.h"

#include <algorithm>
#include <cmath>

namespace velora::animation {

DecayAnimation::DecayAnimation(const QString& property) : PropertyAnimation(property)
{
}

void DecayAnimation::setFromValue(std::optional<Value> value)
{
    if (value)
        property().checkValue(*value);
    from_ = std::move(value);
}

void DecayAnimation::setVelocity(std::optional<Value> velocity)
{
    if (velocity)
        property().checkVelocity(*velocity);
    velocity_ = std::move(velocity);
}

void DecayAnimation::setDeceleration(double deceleration)
{
    // At 1 or above the motion never ends; at 0 or below it is not a motion.
    if (!(deceleration > 0 && deceleration < 1))
        fatal(QStringLiteral("A decay's deceleration must lie between 0 and 1, not %1").arg(deceleration));
    deceleration_ = deceleration;
}

std::unique_ptr<detail::Track> DecayAnimation::begin(QObject& target) const
{
    const detail::Vector from = detail::toVector(from_ ? *from_ : property().read(target));
    const detail::Vector velocity = velocity_ ? detail::velocityVector(*velocity_, from.size) : detail::Vector{{}, from.size};
    // v(t) = v0·e^(-kt) with t in seconds; the way still to go is v(t) / k.
    const double rate = -std::log(deceleration_) * 1000;

    double length = 0;
    for (int i = 0; i < from.size; ++i) {
        const double remaining = std::abs(velocity.components[i]) / rate;
        if (remaining > property().threshold())
            length = std::max(length, std::log(remaining / property().threshold()) / rate);
    }
    return std::make_unique<detail::PropertyTrack>(
        property(), Seconds(length), [from, velocity, rate, length](Seconds at) {
            const double gone = 1 - std::exp(-rate * std::min(at.count(), length));
            detail::Vector value = from;
            for (int i = 0; i < from.size; ++i) {
                const double way = velocity.components[i] / rate;
                // At the end, rest exactly where the motion leads.
                value.components[i] += at.count() >= length ? way : way * gone;
            }
            return value;
        });
}

} // namespace velora::animation
