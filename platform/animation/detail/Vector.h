#pragma once

#include "animation/Value.h"

#include <array>

namespace velora::animation::detail {

// A value as the numbers the motions work on: one per component, a colour as red, green,
// blue and alpha from 0 to 1.
struct Vector {
    std::array<double, 4> components{};
    int size = 0;
};

Vector toVector(const Value& value);
Value toValue(ValueKind kind, const Vector& vector);
// A velocity for a property of `size` components; a number stands for every component alike.
Vector velocityVector(const Value& velocity, int size);
Vector interpolate(const Vector& from, const Vector& to, double progress);

} // namespace velora::animation::detail
