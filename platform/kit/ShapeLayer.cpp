/*
 * Holds the stroke settings and emits changed() on every write, even of an equal value.
 */
#include "ShapeLayer.h"

#include <algorithm>

namespace velora::kit {

ShapeLayer::ShapeLayer(QObject* parent) : Layer(parent)
{
}

void ShapeLayer::setStrokeStart(double fraction)
{
    // Clamped without regard to strokeEnd_: 1.5 becomes 1.
    strokeStart_ = std::clamp(fraction, 0.0, 1.0);
    emit changed();
}

void ShapeLayer::setStrokeEnd(double fraction)
{
    strokeEnd_ = std::clamp(fraction, 0.0, 1.0);
    emit changed();
}

void ShapeLayer::setStrokeColor(const QColor& color)
{
    strokeColor_ = color;
    emit changed();
}

void ShapeLayer::setLineWidth(double width)
{
    // A negative width becomes 0.
    lineWidth_ = std::max(width, 0.0);
    emit changed();
}

} // namespace velora::kit
