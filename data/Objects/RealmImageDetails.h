#pragma once

#include "data/Objects/RealmImageAuthor.h"
#include "data/Objects/RealmImageTag.h"

#include "Model/Image.h"
#include "store/Object.h"
#include "store/Schema.h"

#include <optional>
#include <vector>

namespace velora {

// An image's author, source and tags, kept only for images that have any of them.
class RealmImageDetails : public store::Object {
public:
    static QString className() { return QStringLiteral("RealmImageDetails"); }
    static QString primaryKey() { return QStringLiteral("id"); }
    static const store::ClassSchema& schema();
    // None when the image has no source, author or tag.
    static std::optional<RealmImageDetails> from(const Image& entity);

    RealmImageDetails();
    explicit RealmImageDetails(const store::Object& object) : store::Object(object) {}

    QString id() const { return string(QStringLiteral("id")); }
    std::optional<RealmImageAuthor> author() const;
    std::optional<QString> source() const { return optionalString(QStringLiteral("source")); }
    std::vector<RealmImageTag> tags() const;
};

} // namespace velora
