/*
 * Gives a stored collection typed accessors over a generic store object, and conversions from and
 * to the Collection model.
 */
#pragma once

#include "data/Objects/RealmImage.h"
#include "data/Objects/RealmSegment.h"

#include "Model/Collection.h"
#include "store/Object.h"
#include "store/Schema.h"

#include <optional>
#include <vector>

namespace velora {

// A stored collection: its own segment and its images in order.
class RealmCollection : public store::Object {
public:
    static QString className() { return QStringLiteral("RealmCollection"); }
    static QString primaryKey() { return QStringLiteral("id"); }
    static const store::ClassSchema& schema();

    RealmCollection();
    explicit RealmCollection(const Collection& entity);
    // Gives an existing object this class's accessors; no schema defaults are applied here.
    explicit RealmCollection(const store::Object& object) : store::Object(object) {}

    QString id() const { return string(QStringLiteral("id")); }
    std::optional<RealmSegment> segment() const;
    std::vector<RealmImage> images() const;

    // Rebuilds the model together with its images, so the cost grows with their number.
    Collection entity() const;
};

} // namespace velora
