#include "animation/TimingFunction.h"

#include <algorithm>
#include <cmath>

namespace velora::animation {

namespace {
// Bernstein form of one coordinate of the curve from 0 to 1 through controls a and b.
double bezier(double a, double b, double t)
{
    const double s = 1 - t;
    return 3 * s * s * t * a + 3 * s * t * t * b + t * t * t;
}

double bezierSlope(double a, double b, double t)
{
    const double s = 1 - t;
    return 3 * s * s * a + 6 * s * t * (b - a) + 3 * t * t * (1 - b);
}
} // namespace

TimingFunction::TimingFunction(double c1x, double c1y, double c2x, double c2y)
    : c1_(std::clamp(c1x, 0.0, 1.0), c1y), c2_(std::clamp(c2x, 0.0, 1.0), c2y)
{
}

TimingFunction TimingFunction::linear()
{
    return {0, 0, 1, 1};
}

TimingFunction TimingFunction::easeIn()
{
    return {0.42, 0, 1, 1};
}

TimingFunction TimingFunction::easeOut()
{
    return {0, 0, 0.58, 1};
}

TimingFunction TimingFunction::easeInOut()
{
    return {0.42, 0, 0.58, 1};
}

double TimingFunction::curveX(double t) const
{
    return bezier(c1_.x(), c2_.x(), t);
}

double TimingFunction::curveY(double t) const
{
    return bezier(c1_.y(), c2_.y(), t);
}

double TimingFunction::slopeX(double t) const
{
    return bezierSlope(c1_.x(), c2_.x(), t);
}

double TimingFunction::operator()(double time) const
{
    const double x = std::clamp(time, 0.0, 1.0);
    // Equal coordinates make y(t) = x(t): the diagonal, linear timing among others.
    if (c1_.x() == c1_.y() && c2_.x() == c2_.y())
        return x;
    constexpr double tolerance = 1e-9;
    // Newton's method converges in a few steps where the curve is not flat in x...
    double t = x;
    for (int i = 0; i < 8; ++i) {
        const double error = curveX(t) - x;
        if (std::abs(error) < tolerance)
            return curveY(t);
        const double slope = slopeX(t);
        if (std::abs(slope) < 1e-6)
            break;
        t -= error / slope;
        if (t < 0 || t > 1)
            break;
    }
    // ...and bisection always does, since x(t) rises monotonically on [0, 1].
    double low = 0;
    double high = 1;
    t = x;
    while (high - low > tolerance) {
        t = (low + high) / 2;
        if (curveX(t) < x)
            low = t;
        else
            high = t;
    }
    return curveY(t);
}

} // namespace velora::animation
