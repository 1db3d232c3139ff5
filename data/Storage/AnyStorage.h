/*
 * Lets code hold a storage of one entity type without naming its concrete class. A call on
 * AnyStorage goes through the virtual StorageBase interface to a StorageBox, which forwards it to
 * the storage it shares. Neither layer adds locking, conversion or error handling, so threads,
 * streams and exceptions are those of the wrapped storage. Copies of an AnyStorage share one box
 * and therefore one storage.
 */
#pragma once

#include "data/Storage/StorageProtocol.h"

#include <concepts>
#include <memory>

namespace velora {

// What AnyStorage holds: a storage of the entity type whose concrete type is erased. Only
// boxes derive from it, so it is never created on its own.
template <class E>
class StorageBase : public StorageProtocol<E> {
protected:
    StorageBase() = default;
};

// The box is where the concrete type S survives. A new pure virtual operation in StorageProtocol
// has to be forwarded both here and in AnyStorage, or neither class can be created.
template <class S>
class StorageBox final : public StorageBase<typename S::EType> {
public:
    using E = typename S::EType;

    // The storage must not be null: it is not checked here, and a forwarded call dereferences it.
    explicit StorageBox(std::shared_ptr<S> storage) : storage_(std::move(storage)) {}

    rx::Observable<std::int64_t> number(const std::optional<AnyQuery>& query) const override { return storage_->number(query); }
    rx::Observable<std::optional<E>> entity(const QString& id) const override { return storage_->entity(id); }
    rx::Observable<std::vector<E>> entities(const std::optional<AnyQuery>& query) const override { return storage_->entities(query); }
    rx::Observable<EntitiesWithDifference<E>> entitiesWithDifference(const std::optional<AnyQuery>& query) const override
    {
        return storage_->entitiesWithDifference(query);
    }
    std::vector<E> select(const std::optional<AnyQuery>& query) const override { return storage_->select(query); }
    std::optional<E> select(const QString& id) const override { return storage_->select(id); }
    std::int64_t count(const std::optional<AnyQuery>& query) const override { return storage_->count(query); }
    bool exists(const QString& id) const override { return storage_->exists(id); }
    void create(const E& entity, bool update) const override { storage_->create(entity, update); }
    void createKeepingLikes(const E& entity) const override { storage_->createKeepingLikes(entity); }
    void remove(const E& entity) const override { storage_->remove(entity); }
    void remove(const std::optional<AnyQuery>& query) const override { storage_->remove(query); }
    void update(const std::vector<AnyProperty>& properties) const override { storage_->update(properties); }

private:
    // Keeps the storage alive as long as the box. RealmStorage relies on such an owner, because
    // its streams hold it weakly and complete empty if it is gone when they are set up.
    std::shared_ptr<S> storage_;
};

// A storage of one entity type, whatever its concrete type.
template <class E>
class AnyStorage final : public StorageProtocol<E> {
public:
    // S is deduced from the pointer and then hidden in the box. The constraint compares entity
    // types exactly: a RealmStorage<Image, RealmImage> fits AnyStorage<Image>, while
    // AnyStorage<Slot> rejects it at compile time.
    template <class S>
        requires std::same_as<typename S::EType, E>
    explicit AnyStorage(std::shared_ptr<S> storage) : box_(std::make_shared<StorageBox<S>>(std::move(storage)))
    {
    }

    rx::Observable<std::int64_t> number(const std::optional<AnyQuery>& query) const override { return box_->number(query); }
    rx::Observable<std::optional<E>> entity(const QString& id) const override { return box_->entity(id); }
    rx::Observable<std::vector<E>> entities(const std::optional<AnyQuery>& query) const override { return box_->entities(query); }
    rx::Observable<EntitiesWithDifference<E>> entitiesWithDifference(const std::optional<AnyQuery>& query) const override
    {
        return box_->entitiesWithDifference(query);
    }
    std::vector<E> select(const std::optional<AnyQuery>& query) const override { return box_->select(query); }
    std::optional<E> select(const QString& id) const override { return box_->select(id); }
    std::int64_t count(const std::optional<AnyQuery>& query) const override { return box_->count(query); }
    bool exists(const QString& id) const override { return box_->exists(id); }
    void create(const E& entity, bool update) const override { box_->create(entity, update); }
    void createKeepingLikes(const E& entity) const override { box_->createKeepingLikes(entity); }
    void remove(const E& entity) const override { box_->remove(entity); }
    void remove(const std::optional<AnyQuery>& query) const override { box_->remove(query); }
    void update(const std::vector<AnyProperty>& properties) const override { box_->update(properties); }

private:
    // Pointing to const is enough, since the protocol's operations are const, the writes included.
    std::shared_ptr<const StorageBase<E>> box_;
};

} // namespace velora
