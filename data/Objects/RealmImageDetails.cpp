/*
 * Stores the author, source and tags of an image apart from the image row.
 * RealmImageDetails::from() builds the object, or nothing when there is nothing to keep, and
 * RealmImage links the result; the accessors then read the author and tags back as objects of
 * their own.
 */
#include "data/Objects/RealmImageDetails.h"

#include "data/Objects/StoredObject.h"

namespace velora {

const store::ClassSchema& RealmImageDetails::schema()
{
    static const store::ClassSchema cls = store::ClassSchema(className(), primaryKey())
                                              .string(QStringLiteral("id"))
                                              .link(QStringLiteral("author"), RealmImageAuthor::className())
                                              .optionalString(QStringLiteral("source"))
                                              .list(QStringLiteral("tags"), RealmImageTag::className());
    return cls;
}

RealmImageDetails::RealmImageDetails() : store::Object(stored::withDefaults(schema())) {}

std::optional<RealmImageDetails> RealmImageDetails::from(const Image& entity)
{
    // One of the three is enough: an image with a single tag and no source or author still gets
    // details.
    if (!entity.source() && !entity.author() && entity.tags().isEmpty())
        return std::nullopt;
    RealmImageDetails details;
    // The details take the image's id as their key, so details built again for the same image have
    // the same key.
    details.set(QStringLiteral("id"), entity.id());
    if (entity.source())
        details.set(QStringLiteral("source"), *entity.source());
    if (entity.author())
        details.setLink(QStringLiteral("author"), RealmImageAuthor(*entity.author()));
    for (const QString& tag : entity.tags())
        details.append(QStringLiteral("tags"), RealmImageTag(tag));
    return details;
}

std::optional<RealmImageAuthor> RealmImageDetails::author() const
{
    return stored::link<RealmImageAuthor>(*this, QStringLiteral("author"));
}

std::vector<RealmImageTag> RealmImageDetails::tags() const
{
    return stored::list<RealmImageTag>(*this, QStringLiteral("tags"));
}

} // namespace velora
