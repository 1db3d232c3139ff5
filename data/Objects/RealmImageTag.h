#pragma once

#include "store/Object.h"
#include "store/Schema.h"

namespace velora {

// One tag text, shared by every image that carries it.
class RealmImageTag : public store::Object {
public:
    static QString className() { return QStringLiteral("RealmImageTag"); }
    static QString primaryKey() { return QStringLiteral("text"); }
    static const store::ClassSchema& schema();

    RealmImageTag();
    explicit RealmImageTag(const QString& text);
    explicit RealmImageTag(const store::Object& object) : store::Object(object) {}

    QString text() const { return string(QStringLiteral("text")); }
};

} // namespace velora
