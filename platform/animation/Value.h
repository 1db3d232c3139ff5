#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <variant>

namespace velora::animation {

// What an animated property holds; the kinds keep the order of the variant's alternatives.
using Value = std::variant<double, QPointF, QSizeF, QRectF, QColor>;
enum class ValueKind { Number, Point, Size, Rect, Color };

inline ValueKind kindOf(const Value& value)
{
    return static_cast<ValueKind>(value.index());
}

// "number", "point", ... for messages.
const char* nameOf(ValueKind kind);

} // namespace velora::animation
