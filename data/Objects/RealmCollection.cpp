/*
 * Converts a collection to a stored row and back. Building a row also builds an object for each
 * image and, through RealmImage, for its palette, sources and details, so one collection carries a
 * whole tree of objects. Reading goes down the same way: entity() asks images() for the rows and
 * lets each rebuild its own Image.
 */
#include "data/Objects/RealmCollection.h"

#include "data/Objects/StoredObject.h"

namespace velora {

const store::ClassSchema& RealmCollection::schema()
{
    // The list name "images" is also written as text in the inverse of RealmImage::schema(), so
    // the two must change together.
    static const store::ClassSchema cls = store::ClassSchema(className(), primaryKey())
                                              .string(QStringLiteral("id"))
                                              .link(QStringLiteral("segment"), RealmSegment::className())
                                              .list(QStringLiteral("images"), RealmImage::className());
    return cls;
}

RealmCollection::RealmCollection() : store::Object(stored::withDefaults(schema())) {}

RealmCollection::RealmCollection(const Collection& entity) : RealmCollection()
{
    set(QStringLiteral("id"), entity.id());
    setLink(QStringLiteral("segment"), RealmSegment(entity.segment()));
    for (const Image& image : entity.images())
        append(QStringLiteral("images"), RealmImage(image));
}

std::optional<RealmSegment> RealmCollection::segment() const
{
    return stored::link<RealmSegment>(*this, QStringLiteral("segment"));
}

std::vector<RealmImage> RealmCollection::images() const
{
    return stored::list<RealmImage>(*this, QStringLiteral("images"));
}

Collection RealmCollection::entity() const
{
    // Only a damaged row lacks its segment; the collection then reads with its id alone.
    const auto own = segment();
    std::vector<Image> entities;
    for (const RealmImage& image : images())
        entities.push_back(image.entity());
    // Images that were read are kept even when the segment is missing and one is made from the id.
    return Collection(own ? own->entity() : PreviewSegment(id(), QString(), std::nullopt, SegmentType::collection), std::move(entities));
}

} // namespace velora
