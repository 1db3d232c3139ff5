/*
 * Turns preview segments into store rows and back. The entity constructor starts from a row filled
 * with defaults and overwrites what the segment provides; entity() reads the same properties and
 * rebuilds the segment, with the type kept as text in between. The property names are repeated as
 * literals in the schema, the setters and the header's getters, so a rename has to touch all of
 * them.
 */
#include "data/Objects/RealmSegment.h"

#include "data/Objects/StoredObject.h"

namespace velora {

const store::ClassSchema& RealmSegment::schema()
{
    static const store::ClassSchema cls = store::ClassSchema(className(), primaryKey())
                                              .string(QStringLiteral("id"))
                                              .string(QStringLiteral("title"))
                                              .string(QStringLiteral("type"))
                                              .optionalString(QStringLiteral("slug"))
                                              .optionalString(QStringLiteral("subtitle"))
                                              .link(QStringLiteral("thumbnail"), RealmImage::className());
    return cls;
}

RealmSegment::RealmSegment() : store::Object(stored::withDefaults(schema())) {}

RealmSegment::RealmSegment(const PreviewSegment& entity) : RealmSegment()
{
    set(QStringLiteral("id"), entity.id());
    set(QStringLiteral("title"), entity.title());
    set(QStringLiteral("type"), toString(entity.type()));
    // When the slug is absent nothing is set, and the absent default from withDefaults stays.
    if (entity.slug())
        set(QStringLiteral("slug"), *entity.slug());
    if (entity.subtitle())
        set(QStringLiteral("subtitle"), *entity.subtitle());
    if (entity.thumbnail())
        setLink(QStringLiteral("thumbnail"), RealmImage(*entity.thumbnail()));
}

std::optional<RealmImage> RealmSegment::thumbnail() const
{
    return stored::link<RealmImage>(*this, QStringLiteral("thumbnail"));
}

PreviewSegment RealmSegment::entity() const
{
    // Only a damaged row holds a type text that names no case; it reads as a category.
    const SegmentType segmentType = segmentTypeFromString(type()).value_or(SegmentType::category);
    // Empty also when the linked image row has been deleted; the segment then comes back without a
    // thumbnail.
    const auto image = thumbnail();
    return PreviewSegment(id(), title(), slug(), segmentType, subtitle(),
                          image ? std::optional<Image>(image->entity()) : std::nullopt);
}

} // namespace velora
