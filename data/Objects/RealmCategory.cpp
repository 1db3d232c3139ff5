/*
 * Converts a category to a stored row and back. The constructor turns the category's own segment
 * and its collections' segments into RealmSegment objects, and entity() reads them through
 * segment() and collections() to rebuild the model. The property names are plain strings, so the
 * schema, the constructor and the accessors have to spell them alike.
 */
#include "data/Objects/RealmCategory.h"

#include "data/Objects/StoredObject.h"

namespace velora {

const store::ClassSchema& RealmCategory::schema()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // returned reference.
    static const store::ClassSchema cls = store::ClassSchema(className(), primaryKey())
                                              .string(QStringLiteral("id"))
                                              .link(QStringLiteral("segment"), RealmSegment::className())
                                              .list(QStringLiteral("collections"), RealmSegment::className());
    return cls;
}

RealmCategory::RealmCategory() : store::Object(stored::withDefaults(schema())) {}

RealmCategory::RealmCategory(const Category& entity) : RealmCategory()
{
    set(QStringLiteral("id"), entity.id());
    setLink(QStringLiteral("segment"), RealmSegment(entity.segment()));
    for (const PreviewSegment& collection : entity.collections())
        append(QStringLiteral("collections"), RealmSegment(collection));
}

std::optional<RealmSegment> RealmCategory::segment() const
{
    return stored::link<RealmSegment>(*this, QStringLiteral("segment"));
}

std::vector<RealmSegment> RealmCategory::collections() const
{
    return stored::list<RealmSegment>(*this, QStringLiteral("collections"));
}

Category RealmCategory::entity() const
{
    // Only a damaged row lacks its segment; the category then reads with its id alone.
    const auto own = segment();
    std::vector<PreviewSegment> entities;
    for (const RealmSegment& collection : collections())
        entities.push_back(collection.entity());
    // The replacement segment carries the row's id and the category type; the collections read
    // above are passed on either way.
    return Category(own ? own->entity() : PreviewSegment(id(), QString(), std::nullopt, SegmentType::category), std::move(entities));
}

} // namespace velora
