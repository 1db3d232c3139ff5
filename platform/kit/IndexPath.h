#pragma once

#include <QHashFunctions>
#include <compare>

namespace velora::kit {

// An item's place in a collection view; orders by section, then item.
struct IndexPath {
    int section = 0;
    int item = 0;

    auto operator<=>(const IndexPath&) const = default;
};

inline size_t qHash(const IndexPath& path, size_t seed = 0)
{
    return qHashMulti(seed, path.section, path.item);
}

} // namespace velora::kit
