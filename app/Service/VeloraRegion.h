#pragma once

#include <QString>
#include <variant>

namespace velora {

// A region of the program a marker can point at.
template <class Region>
concept RegionType = std::equality_comparable<Region>;

struct LibraryCollections {
    friend bool operator==(const LibraryCollections&, const LibraryCollections&) = default;
};

struct CollectionRegion {
    QString id;
    friend bool operator==(const CollectionRegion&, const CollectionRegion&) = default;
};

// One collection by id, or the library's collections.
using VeloraRegion = std::variant<CollectionRegion, LibraryCollections>;

} // namespace velora
