#include "animation/SpringAnimation.h"

#include "animation/Property.h"
#include "animation/detail/Track.h"

#include <algorithm>
#include <cmath>

namespace velora::animation {

namespace {

// One component's distance from its rest, x(t), for a start distance x0 and velocity v0.
struct Oscillator {
    double omega; // natural frequency, radians per second
    double zeta;  // damping ratio, at most 1

    double displacement(double x0, double v0, double t) const
    {
        const double decay = std::exp(-zeta * omega * t);
        if (zeta >= 1)
            return decay * (x0 + (v0 + omega * x0) * t);
        const double damped = omega * std::sqrt(1 - zeta * zeta);
        return decay * (x0 * std::cos(damped * t) + (v0 + zeta * omega * x0) / damped * std::sin(damped * t));
    }

    // A bound on |x(t)| that falls for good once it starts falling; the spring has settled
    // when the bound is below the threshold, so it stays settled.
    double envelope(double x0, double v0, double t) const
    {
        const double decay = std::exp(-zeta * omega * t);
        if (zeta >= 1)
            return decay * (std::abs(x0) + std::abs(v0 + omega * x0) * t);
        const double damped = omega * std::sqrt(1 - zeta * zeta);
        return decay * std::hypot(x0, (v0 + zeta * omega * x0) / damped);
    }

    // When the envelope is largest: at once, or for a critically damped spring whose
    // velocity carries it away first, at 1/ω - |x0| / |v0 + ω·x0|; it falls ever after.
    double peakTime(double x0, double v0) const
    {
        const double rate = std::abs(v0 + omega * x0);
        return zeta >= 1 && rate > 0 ? std::max(0.0, 1 / omega - std::abs(x0) / rate) : 0.0;
    }

    double settleTime(double x0, double v0, double threshold) const
    {
        double low = peakTime(x0, v0);
        if (envelope(x0, v0, low) < threshold)
            return 0;
        double span = 1 / omega;
        while (envelope(x0, v0, low + span) >= threshold)
            span *= 2;
        double high = low + span;
        while (high - low > 1e-4) {
            const double middle = (low + high) / 2;
            (envelope(x0, v0, middle) >= threshold ? low : high) = middle;
        }
        return high;
    }
};

} // namespace

SpringAnimation::SpringAnimation(const QString& property) : PropertyAnimation(property)
{
}

void SpringAnimation::setFromValue(std::optional<Value> value)
{
    if (value)
        property().checkValue(*value);
    from_ = std::move(value);
}

void SpringAnimation::setToValue(std::optional<Value> value)
{
    if (value)
        property().checkValue(*value);
    to_ = std::move(value);
}

void SpringAnimation::setVelocity(std::optional<Value> velocity)
{
    if (velocity)
        property().checkVelocity(*velocity);
    velocity_ = std::move(velocity);
}

std::unique_ptr<detail::Track> SpringAnimation::begin(QObject& target) const
{
    const detail::Vector from = detail::toVector(from_ ? *from_ : property().read(target));
    const detail::Vector to = to_ ? detail::toVector(*to_) : from;
    const detail::Vector velocity = velocity_ ? detail::velocityVector(*velocity_, from.size) : detail::Vector{{}, from.size};
    const double stiffness = std::pow(4 + std::max(speed_, 0.0), 2);
    const Oscillator oscillator{std::sqrt(stiffness), 1 / (1 + std::max(bounciness_, 0.0) / 8)};

    double length = 0;
    for (int i = 0; i < from.size; ++i) {
        const double x0 = from.components[i] - to.components[i];
        length = std::max(length, oscillator.settleTime(x0, velocity.components[i], property().threshold()));
    }
    return std::make_unique<detail::PropertyTrack>(
        property(), Seconds(length), [from, to, velocity, oscillator, length](Seconds at) {
            if (at.count() >= length)
                return to;
            detail::Vector value = to;
            for (int i = 0; i < to.size; ++i) {
                const double x0 = from.components[i] - to.components[i];
                value.components[i] += oscillator.displacement(x0, velocity.components[i], at.count());
            }
            return value;
        });
}

} // namespace velora::animation
