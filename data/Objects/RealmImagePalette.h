#pragma once

#include "Model/Image.h"
#include "store/Object.h"
#include "store/Schema.h"

namespace velora {

// The two colours of an image, one row per distinct pair.
class RealmImagePalette : public store::Object {
public:
    static QString className() { return QStringLiteral("RealmImagePalette"); }
    static QString primaryKey() { return QStringLiteral("id"); }
    static const store::ClassSchema& schema();
    // The row key of a pair of colours. Both colours are quoted, so no two pairs share a key.
    static QString key(const QString& dominant, const QString& bottom);

    RealmImagePalette();
    explicit RealmImagePalette(const Image::Palette& entity);
    explicit RealmImagePalette(const store::Object& object) : store::Object(object) {}

    QString id() const { return string(QStringLiteral("id")); }
    QString dominant() const { return string(QStringLiteral("dominant")); }
    QString bottom() const { return string(QStringLiteral("bottom")); }
};

} // namespace velora
