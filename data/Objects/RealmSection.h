/*
 * Wraps a store object as a section row whose getters keep no fields of their own: each one looks
 * its value up by property name in the underlying object. A section can enter through the entity
 * constructor, and entity() gives one back.
 */
#pragma once

#include "data/Objects/RealmImage.h"
#include "data/Objects/RealmSegment.h"

#include "Model/Section.h"
#include "store/Object.h"
#include "store/Schema.h"

#include <optional>
#include <vector>

namespace velora {

// A stored explore section with its segments in order.
class RealmSection : public store::Object {
public:
    static QString className() { return QStringLiteral("RealmSection"); }
    static QString primaryKey() { return QStringLiteral("id"); }
    static const store::ClassSchema& schema();

    RealmSection();
    explicit RealmSection(const Section& entity);
    // Takes the object as it is and fills in no defaults.
    explicit RealmSection(const store::Object& object) : store::Object(object) {}

    QString id() const { return string(QStringLiteral("id")); }
    QString style() const { return string(QStringLiteral("style")); }
    std::optional<QString> title() const { return optionalString(QStringLiteral("title")); }
    std::int64_t order() const { return integer(QStringLiteral("order")); }
    std::optional<QString> subtitle() const { return optionalString(QStringLiteral("subtitle")); }
    std::optional<RealmImage> thumbnail() const;
    std::vector<RealmSegment> segments() const;

    Section entity() const;
};

} // namespace velora
