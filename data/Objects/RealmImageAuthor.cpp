/*
 * Stores an image's author as a name and a page text, with the page as the key.
 */
#include "data/Objects/RealmImageAuthor.h"

#include "data/Objects/StoredObject.h"

namespace velora {

const store::ClassSchema& RealmImageAuthor::schema()
{
    static const store::ClassSchema cls = store::ClassSchema(className(), primaryKey())
                                              .string(QStringLiteral("name"))
                                              .string(QStringLiteral("page"));
    return cls;
}

RealmImageAuthor::RealmImageAuthor() : store::Object(stored::withDefaults(schema())) {}

// Since the page is the key, two authors with the same page get equal keys even if their names
// differ.
RealmImageAuthor::RealmImageAuthor(const Image::Author& entity) : RealmImageAuthor()
{
    set(QStringLiteral("name"), entity.name);
    set(QStringLiteral("page"), stored::urlText(entity.page));
}

} // namespace velora
