#pragma once

#include <QPointF>

namespace velora::animation {

// The pace of a basic or keyframe animation: a cubic Bezier curve from (0, 0) to (1, 1) whose
// x is time and y the progress of the value, both as fractions.
class TimingFunction {
public:
    // The x of both control points is kept within [0, 1], so that time only runs forwards.
    TimingFunction(double c1x, double c1y, double c2x, double c2y);

    static TimingFunction linear();
    static TimingFunction easeIn();
    static TimingFunction easeOut();
    static TimingFunction easeInOut();

    QPointF controlPoint1() const { return c1_; }
    QPointF controlPoint2() const { return c2_; }

    // The progress of the value at `time` (clamped to [0, 1]).
    double operator()(double time) const;

    bool operator==(const TimingFunction&) const = default;

private:
    double curveX(double t) const;
    double curveY(double t) const;
    double slopeX(double t) const;

    QPointF c1_;
    QPointF c2_;
};

} // namespace velora::animation
