/*
 * Stores the two colours of an image under a key made from both, so equal pairs have equal keys.
 */
#include "data/Objects/RealmImagePalette.h"

#include "data/Objects/StoredObject.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace velora {

const store::ClassSchema& RealmImagePalette::schema()
{
    static const store::ClassSchema cls = store::ClassSchema(className(), primaryKey())
                                              .string(QStringLiteral("id"))
                                              .string(QStringLiteral("dominant"))
                                              .string(QStringLiteral("bottom"));
    return cls;
}

QString RealmImagePalette::key(const QString& dominant, const QString& bottom)
{
    // The pair is written as a compact JSON array: dominant a and bottom b give ["a","b"], and the
    // reverse pair gives ["b","a"]. JSON escapes quotes inside a text, so odd texts cannot blur
    // the border between the two.
    return QString::fromUtf8(QJsonDocument(QJsonArray{dominant, bottom}).toJson(QJsonDocument::Compact));
}

RealmImagePalette::RealmImagePalette() : store::Object(stored::withDefaults(schema())) {}

RealmImagePalette::RealmImagePalette(const Image::Palette& entity) : RealmImagePalette()
{
    set(QStringLiteral("id"), key(entity.dominant, entity.bottom));
    set(QStringLiteral("dominant"), entity.dominant);
    set(QStringLiteral("bottom"), entity.bottom);
}

} // namespace velora
