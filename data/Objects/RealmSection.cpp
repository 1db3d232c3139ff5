/*
 * Converts a section to stored objects and back. The constructor writes the style as text, the
 * optional texts when present, and the thumbnail and segments as objects of their own; entity()
 * reads them back into a Section. The thumbnail is a full RealmImage, so it brings its palette,
 * sources and details along.
 */
#include "data/Objects/RealmSection.h"

#include "data/Objects/StoredObject.h"

namespace velora {

const store::ClassSchema& RealmSection::schema()
{
    static const store::ClassSchema cls = store::ClassSchema(className(), primaryKey())
                                              .string(QStringLiteral("id"))
                                              .string(QStringLiteral("style"))
                                              .optionalString(QStringLiteral("title"))
                                              .integer(QStringLiteral("order"))
                                              .optionalString(QStringLiteral("subtitle"))
                                              .link(QStringLiteral("thumbnail"), RealmImage::className())
                                              .list(QStringLiteral("segments"), RealmSegment::className());
    return cls;
}

RealmSection::RealmSection() : store::Object(stored::withDefaults(schema())) {}

// A missing order is stored as 0, so a row cannot tell a section without an order from one whose
// order is 0. The style is written with toString() and read with sectionStyleFromString(), so
// those two have to agree.
RealmSection::RealmSection(const Section& entity) : RealmSection()
{
    set(QStringLiteral("id"), entity.id());
    set(QStringLiteral("style"), toString(entity.style()));
    if (entity.title())
        set(QStringLiteral("title"), *entity.title());
    set(QStringLiteral("order"), std::int64_t(entity.order().value_or(0)));
    if (entity.subtitle())
        set(QStringLiteral("subtitle"), *entity.subtitle());
    if (entity.thumbnail())
        setLink(QStringLiteral("thumbnail"), RealmImage(*entity.thumbnail()));
    // The segments are appended in the entity's order, and entity() takes them in the order the
    // stored list gives.
    for (const PreviewSegment& segment : entity.segments())
        append(QStringLiteral("segments"), RealmSegment(segment));
}

std::optional<RealmImage> RealmSection::thumbnail() const
{
    return stored::link<RealmImage>(*this, QStringLiteral("thumbnail"));
}

std::vector<RealmSegment> RealmSection::segments() const
{
    return stored::list<RealmSegment>(*this, QStringLiteral("segments"));
}

Section RealmSection::entity() const
{
    // Only a damaged row holds a style text that names no case; it reads as the first style.
    const Section::Style sectionStyle = sectionStyleFromString(style()).value_or(Section::Style::carousel);
    const auto image = thumbnail();
    std::vector<PreviewSegment> entities;
    for (const RealmSegment& segment : segments())
        entities.push_back(segment.entity());
    // A missing thumbnail stays none and is not replaced by an empty image.
    return Section(id(), sectionStyle, title(), subtitle(), order(),
                   image ? std::optional<Image>(image->entity()) : std::nullopt, std::move(entities));
}

} // namespace velora
