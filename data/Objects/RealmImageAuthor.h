/*
 * Gives a stored author typed access to its name and page.
 */
#pragma once

#include "Model/Image.h"
#include "store/Object.h"
#include "store/Schema.h"

namespace velora {

// An image's author, one row per author page.
class RealmImageAuthor : public store::Object {
public:
    static QString className() { return QStringLiteral("RealmImageAuthor"); }
    // The page identifies an author and the name does not, so people with the same name but
    // different pages stay apart.
    static QString primaryKey() { return QStringLiteral("page"); }
    static const store::ClassSchema& schema();

    RealmImageAuthor();
    explicit RealmImageAuthor(const Image::Author& entity);
    explicit RealmImageAuthor(const store::Object& object) : store::Object(object) {}

    QString name() const { return string(QStringLiteral("name")); }
    QString page() const { return string(QStringLiteral("page")); }
};

} // namespace velora
