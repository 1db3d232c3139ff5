#pragma once

#include <functional>
#include <optional>
#include <ranges>
#include <utility>
#include <vector>

namespace velora {

// The predicates may throw: the walk stops there and the exception reaches the caller.

// The first element, in the sequence's order, for which `predicate` holds.
template <std::ranges::input_range Sequence, class Predicate>
std::optional<std::ranges::range_value_t<Sequence>> find(Sequence&& sequence, Predicate&& predicate)
{
    for (auto&& element : sequence) {
        if (std::invoke(predicate, element))
            return element;
    }
    return std::nullopt;
}

// The elements for which `predicate` does not hold, in their order.
template <std::ranges::input_range Sequence, class Predicate>
std::vector<std::ranges::range_value_t<Sequence>> exclude(Sequence&& sequence, Predicate&& predicate)
{
    std::vector<std::ranges::range_value_t<Sequence>> kept;
    for (auto&& element : sequence) {
        if (!std::invoke(predicate, element))
            kept.push_back(element);
    }
    return kept;
}

// Matching elements first, the others second, each in their order; the input is left as it was.
template <std::ranges::input_range Sequence, class Predicate>
std::pair<std::vector<std::ranges::range_value_t<Sequence>>, std::vector<std::ranges::range_value_t<Sequence>>>
partition(Sequence&& sequence, Predicate&& whereSeparator)
{
    std::pair<std::vector<std::ranges::range_value_t<Sequence>>, std::vector<std::ranges::range_value_t<Sequence>>> parts;
    for (auto&& element : sequence) {
        if (std::invoke(whereSeparator, element))
            parts.first.push_back(element);
        else
            parts.second.push_back(element);
    }
    return parts;
}

} // namespace velora
