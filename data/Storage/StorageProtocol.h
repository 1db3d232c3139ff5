#pragma once

#include "data/Queries/PropertyProtocol.h"
#include "data/Queries/QueryProtocol.h"
#include "data/Storage/Difference.h"

#include "rx/Observable.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace velora {

// A live list with the positions that changed since the list before (none on the first).
template <class E>
using EntitiesWithDifference = std::pair<std::vector<E>, std::optional<Difference>>;

// Typed access to the stored objects of one entity type. A query that is absent means every
// stored object of the type in database order. The streams start work when subscribed; the
// other operations run on the calling thread and throw the store's error. Writes belong inside
// a write job of the storage service.
template <class E>
class StorageProtocol {
public:
    using EType = E;

    virtual ~StorageProtocol() = default;

    // Live count of the matching objects; the first count comes with the store's first
    // notification after subscribing, not during it.
    virtual rx::Observable<std::int64_t> number(const std::optional<AnyQuery>& query) const = 0;
    // Live value of the entity with that id, none while it is not stored.
    virtual rx::Observable<std::optional<E>> entity(const QString& id) const = 0;
    // Live list of the matching entities in query order.
    virtual rx::Observable<std::vector<E>> entities(const std::optional<AnyQuery>& query) const = 0;
    virtual rx::Observable<EntitiesWithDifference<E>> entitiesWithDifference(const std::optional<AnyQuery>& query) const = 0;

    virtual std::vector<E> select(const std::optional<AnyQuery>& query) const = 0;
    virtual std::optional<E> select(const QString& id) const = 0;
    virtual std::int64_t count(const std::optional<AnyQuery>& query) const = 0;
    virtual bool exists(const QString& id) const = 0;

    // Adds the entity's objects; with `update` an object stored under the same primary key is
    // overwritten, every field of it.
    virtual void create(const E& entity, bool update) const = 0;
    // Overwrites like create(entity, true), except that a stored image keeps its like when
    // the entity's image carries none: what catalogue downloads are saved with.
    virtual void createKeepingLikes(const E& entity) const = 0;
    // Deletes the object with the entity's id, not the objects it links to.
    virtual void remove(const E& entity) const = 0;
    virtual void remove(const std::optional<AnyQuery>& query) const = 0;
    // Sets the named fields of the object whose primary key the pairs name (a later pair wins
    // over an earlier one); creates the object when none is stored.
    virtual void update(const std::vector<AnyProperty>& properties) const = 0;
};

} // namespace velora
