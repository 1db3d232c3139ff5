#pragma once

#include <optional>
#include <span>

namespace velora {

// An optional value as a sequence of zero or one element, so loops and range algorithms
// take it like any other sequence.
template <class T>
std::span<const T> asSequence(const std::optional<T>& value)
{
    return value ? std::span<const T>(&*value, 1) : std::span<const T>();
}

template <class T>
std::span<T> asSequence(std::optional<T>& value)
{
    return value ? std::span<T>(&*value, 1) : std::span<T>();
}

template <class T>
bool isEmpty(const std::optional<T>& value)
{
    return !value.has_value();
}

template <class T>
bool isNonEmpty(const std::optional<T>& value)
{
    return value.has_value();
}

} // namespace velora
