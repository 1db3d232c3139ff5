#pragma once

#include <QString>

namespace velora {

// A catalogue or Roll entity: an immutable value identified by a text id.
class Entity {
public:
    virtual ~Entity() = default;
    virtual QString id() const = 0;

    bool operator==(const Entity&) const = default;

protected:
    Entity() = default;
    Entity(const Entity&) = default;
    Entity(Entity&&) = default;
    Entity& operator=(const Entity&) = default;
    Entity& operator=(Entity&&) = default;
};

} // namespace velora
