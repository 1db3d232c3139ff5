#pragma once

#include <QtGlobal>
#include <optional>
#include <vector>

namespace velora {

// Converts between one entity type and its stored-object type, both ways. Concrete mappers
// implement the two conversions (and bring the `entity` overload below into scope with a
// using-declaration); the helpers over collections are written once for all.
template <class E, class O>
class Mapper {
public:
    using EType = E;
    using OType = O;

    virtual ~Mapper() = default;

    // A new, unmanaged stored object built from the entity.
    virtual std::optional<O> object(const E& entity) const = 0;
    // None when the stored object lacks what the entity needs.
    virtual std::optional<E> entity(const O& object) const = 0;

    // None for no object, and for an object whose row another thread deleted after the read.
    std::optional<E> entity(const std::optional<O>& object) const
    {
        if (!object || !object->isValid())
            return std::nullopt;
        return entity(*object);
    }

    // The first stored object of `objects` (a result set or a vector) as an entity; the
    // others are never read.
    template <class Objects>
    std::optional<E> entityFirstIn(const Objects& objects) const
    {
        if (objects.size() == 0)
            return std::nullopt;
        return entity(std::optional<O>(O(objects.at(0))));
    }

    // Every stored object that gives an entity, in order; the others are left out. With
    // `positions`, it receives for each stored object its index in the result, or -1.
    template <class Objects>
    std::vector<E> entitiesIn(const Objects& objects, std::vector<qsizetype>* positions = nullptr) const
    {
        std::vector<E> converted;
        converted.reserve(size_t(objects.size()));
        if (positions)
            positions->assign(size_t(objects.size()), -1);
        for (decltype(objects.size()) i = 0; i < objects.size(); ++i) {
            if (auto built = entity(std::optional<O>(O(objects.at(i))))) {
                if (positions)
                    (*positions)[size_t(i)] = qsizetype(converted.size());
                converted.push_back(std::move(*built));
            }
        }
        return converted;
    }
};

} // namespace velora
