/*
 * Turns animated values into arrays of up to four doubles and back, so that motion arithmetic
 * needs no case for each type. toVector takes a value apart, interpolate and velocityVector work
 * on components, and toValue puts them together again. A Vector does not record its kind, and a
 * point and a size both have two components, so the caller must pass the kind back in.
 */
#include "animation/Value.h"

#include "animation/detail/Vector.h"

#include <algorithm>

namespace velora::animation {

const char* nameOf(ValueKind kind)
{
    switch (kind) {
    case ValueKind::Number:
        return "number";
    case ValueKind::Point:
        return "point";
    case ValueKind::Size:
        return "size";
    case ValueKind::Rect:
        return "rect";
    case ValueKind::Color:
        return "colour";
    }
    return "value";
}

namespace detail {

namespace {
// Joins several lambdas into one callable for std::visit, which picks the overload by the
// alternative held.
template<class... T>
struct Overloaded : T... {
    using T::operator()...;
};
} // namespace

Vector toVector(const Value& value)
{
    return std::visit(Overloaded{
                          [](double number) { return Vector{{number}, 1}; },
                          [](const QPointF& point) { return Vector{{point.x(), point.y()}, 2}; },
                          [](const QSizeF& size) { return Vector{{size.width(), size.height()}, 2}; },
                          [](const QRectF& rect) { return Vector{{rect.x(), rect.y(), rect.width(), rect.height()}, 4}; },
                          [](const QColor& color) {
                              // A colour held in another model such as HSV is converted once, and
                              // all four components come from the result.
                              const QColor rgb = color.toRgb();
                              return Vector{{rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()}, 4};
                          },
                      },
                      value);
}

Value toValue(ValueKind kind, const Vector& vector)
{
    const auto& c = vector.components;
    switch (kind) {
    case ValueKind::Number:
        return c[0];
    case ValueKind::Point:
        return QPointF(c[0], c[1]);
    case ValueKind::Size:
        return QSizeF(c[0], c[1]);
    case ValueKind::Rect:
        return QRectF(c[0], c[1], c[2], c[3]);
    case ValueKind::Color: {
        // A spring overshoots; a colour cannot.
        const auto unit = [](double component) { return float(std::clamp(component, 0.0, 1.0)); };
        return QColor::fromRgbF(unit(c[0]), unit(c[1]), unit(c[2]), unit(c[3]));
    }
    }
    // Reached only by a kind outside the enumeration, as each named one returns above.
    return c[0];
}

Vector velocityVector(const Value& velocity, int size)
{
    if (kindOf(velocity) != ValueKind::Number)
        return toVector(velocity);
    Vector vector{{}, size};
    // Fills all four slots, but only the first `size` count.
    vector.components.fill(std::get<double>(velocity));
    return vector;
}

Vector interpolate(const Vector& from, const Vector& to, double progress)
{
    Vector result{{}, from.size};
    // Progress is not clamped: from 10 to 20 at 1.2 gives 22, so an overshoot carries through.
    for (int i = 0; i < from.size; ++i)
        result.components[i] = from.components[i] + (to.components[i] - from.components[i]) * progress;
    return result;
}

} // namespace detail
} // namespace velora::animation
