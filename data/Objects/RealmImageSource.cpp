/*
 * Stores one picture size as its class, its URL text and a key joined from the two.
 */
#include "data/Objects/RealmImageSource.h"

#include "data/Objects/StoredObject.h"

namespace velora {

const store::ClassSchema& RealmImageSource::schema()
{
    static const store::ClassSchema cls = store::ClassSchema(className(), primaryKey())
                                              .string(QStringLiteral("id"))
                                              .string(QStringLiteral("kind"))
                                              .string(QStringLiteral("path"));
    return cls;
}

QString RealmImageSource::key(const QString& kind, const QString& path)
{
    // Kind k with path p gives "k p". The first space ends the kind, so a space inside the path
    // does not make the key ambiguous.
    return kind + QLatin1Char(' ') + path;
}

RealmImageSource::RealmImageSource() : store::Object(stored::withDefaults(schema())) {}

RealmImageSource::RealmImageSource(const QString& kind, const QString& path) : RealmImageSource()
{
    set(QStringLiteral("id"), key(kind, path));
    set(QStringLiteral("kind"), kind);
    set(QStringLiteral("path"), path);
}

} // namespace velora
