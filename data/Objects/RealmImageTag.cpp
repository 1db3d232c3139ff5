/*
 * Stores a tag whose text is both its one field and its key, so objects made from the same text
 * have the same key.
 */
#include "data/Objects/RealmImageTag.h"

#include "data/Objects/StoredObject.h"

namespace velora {

const store::ClassSchema& RealmImageTag::schema()
{
    static const store::ClassSchema cls = store::ClassSchema(className(), primaryKey()).string(QStringLiteral("text"));
    return cls;
}

RealmImageTag::RealmImageTag() : store::Object(stored::withDefaults(schema())) {}

RealmImageTag::RealmImageTag(const QString& text) : RealmImageTag()
{
    set(QStringLiteral("text"), text);
}

} // namespace velora
