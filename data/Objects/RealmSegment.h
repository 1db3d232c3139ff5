/*
 * Gives typed access to a segment row: the getters read the underlying store object by property
 * name, and entity() gathers them into a PreviewSegment.
 */
#pragma once

#include "data/Objects/RealmImage.h"

#include "Model/PreviewSegment.h"
#include "store/Object.h"
#include "store/Schema.h"

#include <optional>

namespace velora {

// A stored preview segment; one row per segment id, whichever section, category, collection
// or Roll package wrote it last.
class RealmSegment : public store::Object {
public:
    static QString className() { return QStringLiteral("RealmSegment"); }
    static QString primaryKey() { return QStringLiteral("id"); }
    static const store::ClassSchema& schema();

    RealmSegment();
    explicit RealmSegment(const PreviewSegment& entity);
    // stored::link and stored::list build their typed results through a constructor of this form,
    // so it has to accept a plain store object.
    explicit RealmSegment(const store::Object& object) : store::Object(object) {}

    QString id() const { return string(QStringLiteral("id")); }
    QString title() const { return string(QStringLiteral("title")); }
    // The raw stored text; entity() turns it into a SegmentType.
    QString type() const { return string(QStringLiteral("type")); }
    std::optional<QString> slug() const { return optionalString(QStringLiteral("slug")); }
    std::optional<QString> subtitle() const { return optionalString(QStringLiteral("subtitle")); }
    std::optional<RealmImage> thumbnail() const;

    PreviewSegment entity() const;
};

} // namespace velora
