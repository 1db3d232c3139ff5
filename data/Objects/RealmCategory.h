#pragma once

#include "data/Objects/RealmSegment.h"

#include "Model/Category.h"
#include "store/Object.h"
#include "store/Schema.h"

#include <optional>
#include <vector>

namespace velora {

// A stored category: its own segment and the segments of its collections in order.
class RealmCategory : public store::Object {
public:
    static QString className() { return QStringLiteral("RealmCategory"); }
    static QString primaryKey() { return QStringLiteral("id"); }
    static const store::ClassSchema& schema();

    RealmCategory();
    explicit RealmCategory(const Category& entity);
    explicit RealmCategory(const store::Object& object) : store::Object(object) {}

    QString id() const { return string(QStringLiteral("id")); }
    std::optional<RealmSegment> segment() const;
    std::vector<RealmSegment> collections() const;

    Category entity() const;
};

} // namespace velora
