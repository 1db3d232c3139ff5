#pragma once

#include "store/Object.h"
#include "store/Schema.h"

namespace velora {

// One picture size of an image: the size class and its URL. Rows are keyed by both, so two
// sizes that share a URL keep a row each and no size of an image is lost.
class RealmImageSource : public store::Object {
public:
    static QString className() { return QStringLiteral("RealmImageSource"); }
    static QString primaryKey() { return QStringLiteral("id"); }
    static const store::ClassSchema& schema();
    // The size class's text, a space, and the URL text; size class texts hold no space.
    static QString key(const QString& kind, const QString& path);

    RealmImageSource();
    RealmImageSource(const QString& kind, const QString& path);
    explicit RealmImageSource(const store::Object& object) : store::Object(object) {}

    QString id() const { return string(QStringLiteral("id")); }
    QString kind() const { return string(QStringLiteral("kind")); }
    QString path() const { return string(QStringLiteral("path")); }
};

} // namespace velora
