#pragma once

#include "store/Value.h"

#include <QString>

namespace velora {

// A stored-object property name and the value to store there (Null for an absent value).
struct PropertyPair {
    QString name;
    store::Value value;
};

// One field of a partial update by primary key.
class PropertyProtocol {
public:
    virtual ~PropertyProtocol() = default;
    virtual PropertyPair pair() const = 0;
};

// Any property as a value, so a partial update can take properties of any family.
class AnyProperty final : public PropertyProtocol {
public:
    AnyProperty(const PropertyProtocol& property) : pair_(property.pair()) {}
    PropertyPair pair() const override { return pair_; }

private:
    PropertyPair pair_;
};

} // namespace velora
