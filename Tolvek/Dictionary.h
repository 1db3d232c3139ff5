#pragma once

#include <functional>
#include <optional>
#include <ranges>
#include <utility>

// Helpers over dictionaries: the standard maps and Qt's QMap and QHash alike.
namespace velora {

template <class D>
concept Dictionary = requires {
    typename D::key_type;
    typename D::mapped_type;
};

namespace detail {

// Qt's maps iterate values; their key-value range gives the (key, value) pairs std maps give.
template <Dictionary D>
decltype(auto) entries(const D& dictionary)
{
    if constexpr (requires { dictionary.asKeyValueRange(); })
        return dictionary.asKeyValueRange();
    else
        return (dictionary);
}

template <Dictionary D, class K, class V>
void assign(D& dictionary, K&& key, V&& value)
{
    if constexpr (requires { dictionary.insert_or_assign(std::forward<K>(key), std::forward<V>(value)); })
        dictionary.insert_or_assign(std::forward<K>(key), std::forward<V>(value));
    else
        dictionary.insert(std::forward<K>(key), std::forward<V>(value));
}

} // namespace detail

// Every entry of `left`, then every entry of `right`; on equal keys `right` wins.
template <Dictionary D>
D operator+(D left, const D& right)
{
    for (auto&& [key, value] : detail::entries(right))
        detail::assign(left, key, value);
    return left;
}

// A dictionary of (key, value) pairs taken in order; a later pair replaces an earlier equal key.
template <Dictionary D, std::ranges::input_range Pairs>
D makeDictionary(Pairs&& pairs)
{
    D dictionary;
    for (auto&& [key, value] : pairs)
        detail::assign(dictionary, key, value);
    return dictionary;
}

template <template <class...> class Map, class K, class V, class... Rest, class Transform>
auto mapValues(const Map<K, V, Rest...>& dictionary, Transform&& transform)
{
    Map<K, std::decay_t<std::invoke_result_t<Transform&, const V&>>> result;
    for (auto&& [key, value] : detail::entries(dictionary))
        detail::assign(result, key, std::invoke(transform, value));
    return result;
}

// `transform` maps (key, value) to a new std::pair; of entries mapped to equal keys the later wins.
template <template <class...> class Map, class K, class V, class... Rest, class Transform>
auto mapEntries(const Map<K, V, Rest...>& dictionary, Transform&& transform)
{
    using Pair = std::decay_t<std::invoke_result_t<Transform&, const K&, const V&>>;
    Map<typename Pair::first_type, typename Pair::second_type> result;
    for (auto&& [key, value] : detail::entries(dictionary)) {
        auto pair = std::invoke(transform, key, value);
        detail::assign(result, std::move(pair.first), std::move(pair.second));
    }
    return result;
}

// As mapEntries, with `transform` giving an optional pair; entries mapped to nothing are dropped.
template <template <class...> class Map, class K, class V, class... Rest, class Transform>
auto flatMapEntries(const Map<K, V, Rest...>& dictionary, Transform&& transform)
{
    using Pair = typename std::decay_t<std::invoke_result_t<Transform&, const K&, const V&>>::value_type;
    Map<typename Pair::first_type, typename Pair::second_type> result;
    for (auto&& [key, value] : detail::entries(dictionary)) {
        if (auto pair = std::invoke(transform, key, value))
            detail::assign(result, std::move(pair->first), std::move(pair->second));
    }
    return result;
}

template <Dictionary D, class Predicate>
D filterEntries(const D& dictionary, Predicate&& includeElement)
{
    D result;
    for (auto&& [key, value] : detail::entries(dictionary)) {
        if (std::invoke(includeElement, key, value))
            detail::assign(result, key, value);
    }
    return result;
}

} // namespace velora
