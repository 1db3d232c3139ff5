#pragma once

#include "data/Mappers/Mapper.h"

#include <concepts>
#include <memory>

namespace velora {

// What AnyMapper holds: a mapper of the two types whose concrete type is erased. Only boxes
// derive from it, so it is never created on its own.
template <class E, class O>
class AnyMapperBase : public Mapper<E, O> {
protected:
    AnyMapperBase() = default;
};

template <class M>
class AnyMapperBox final : public AnyMapperBase<typename M::EType, typename M::OType> {
public:
    using E = typename M::EType;
    using O = typename M::OType;
    using Mapper<E, O>::entity;

    explicit AnyMapperBox(M mapper) : mapper_(std::move(mapper)) {}

    std::optional<O> object(const E& entity) const override { return mapper_.object(entity); }
    std::optional<E> entity(const O& object) const override { return mapper_.entity(object); }

private:
    M mapper_;
};

// A mapper of one entity type and one stored-object type, whatever its concrete type.
template <class E, class O>
class AnyMapper final : public Mapper<E, O> {
public:
    using Mapper<E, O>::entity;

    template <class M>
        requires std::same_as<typename M::EType, E> && std::same_as<typename M::OType, O>
    explicit AnyMapper(M mapper) : mapper_(std::make_shared<AnyMapperBox<M>>(std::move(mapper)))
    {
    }

    std::optional<O> object(const E& entity) const override { return mapper_->object(entity); }
    std::optional<E> entity(const O& object) const override { return mapper_->entity(object); }

private:
    std::shared_ptr<const AnyMapperBase<E, O>> mapper_;
};

} // namespace velora
