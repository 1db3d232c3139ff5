#pragma once

#include "foundation/Fatal.h"

#include <QString>
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>

namespace velora {

// Removes the first element equal to `element`; an array without one stays as it was.
template <class Array, class T>
void remove(Array& array, const T& element)
{
    const auto found = std::find(array.begin(), array.end(), element);
    if (found != array.end())
        array.erase(found);
}

// Takes the element at `from` out and inserts it at `to` of the shortened array. Both must be
// different, valid indices of the array as it was; anything else is a programming error.
template <class Array>
void rearrange(Array& array, std::ptrdiff_t from, std::ptrdiff_t to)
{
    const auto count = static_cast<std::ptrdiff_t>(std::size(array));
    if (from == to || from < 0 || to < 0 || from >= count || to >= count)
        fatal(QStringLiteral("rearrange from %1 to %2 in an array of %3 elements").arg(from).arg(to).arg(count));
    auto element = std::move(*(array.begin() + from));
    array.erase(array.begin() + from);
    array.insert(array.begin() + to, std::move(element));
}

} // namespace velora
