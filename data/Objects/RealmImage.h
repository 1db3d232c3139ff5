/*
 * Gives a stored image typed accessors over a generic store object, and conversions from and to
 * the Image model. Plain fields are read inline, while links and lists are read in the source file
 * through the stored helpers.
 */
#pragma once

#include "data/Objects/RealmImageDetails.h"
#include "data/Objects/RealmImagePalette.h"
#include "data/Objects/RealmImageSource.h"

#include "Model/Image.h"
#include "store/Object.h"
#include "store/Schema.h"

#include <optional>
#include <vector>

namespace velora {

// Declared and not included, because RealmCollection.h includes this header; code that calls
// collections() needs that header for the full type.
class RealmCollection;

// A stored catalogue image with its palette, details and picture sizes.
class RealmImage : public store::Object {
public:
    static QString className() { return QStringLiteral("RealmImage"); }
    static QString primaryKey() { return QStringLiteral("id"); }
    static const store::ClassSchema& schema();

    RealmImage();
    explicit RealmImage(const Image& entity);
    explicit RealmImage(const store::Object& object) : store::Object(object) {}

    QString id() const { return string(QStringLiteral("id")); }
    std::optional<QString> slug() const { return optionalString(QStringLiteral("slug")); }
    std::optional<RealmImagePalette> palette() const;
    std::optional<RealmImageDetails> details() const;
    std::optional<bool> liked() const { return optionalBoolean(QStringLiteral("liked")); }
    std::vector<RealmImageSource> sources() const;
    // The collections that list this image.
    std::vector<RealmCollection> collections() const;

    Image entity() const;
};

} // namespace velora
