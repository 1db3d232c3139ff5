#pragma once

#include "data/Objects/RealmImage.h"
#include "data/Objects/RealmSlot.h"

#include "Model/PackageSegment.h"
#include "Model/Wallpaper.h"
#include "Model/WallpaperSegment.h"
#include "store/Object.h"
#include "store/Schema.h"

#include <QStringList>
#include <optional>
#include <vector>

namespace velora {

class RealmPackage;

// One picture of the Roll; its package is the package whose wallpaper list holds it.
class RealmWallpaper : public store::Object {
public:
    static QString className() { return QStringLiteral("RealmWallpaper"); }
    static QString primaryKey() { return QStringLiteral("id"); }
    static const store::ClassSchema& schema();
    static QStringList indexedProperties() { return {QStringLiteral("orderDateInUse")}; }

    RealmWallpaper();
    explicit RealmWallpaper(const Wallpaper& entity);
    explicit RealmWallpaper(const store::Object& object) : store::Object(object) {}

    QString id() const { return string(QStringLiteral("id")); }
    std::optional<RealmImage> image() const;
    Date createDate() const { return date(QStringLiteral("createDate")); }
    Date orderDateInUse() const { return date(QStringLiteral("orderDateInUse")); }
    Date orderDateCache() const { return date(QStringLiteral("orderDateCache")); }
    // The list named "slots"; `slots` itself is a Qt keyword.
    std::vector<RealmSlot> slotList() const;
    // The packages whose wallpaper lists hold this wallpaper, in database order.
    std::vector<RealmPackage> packages() const;

    // None without an image or without a package segment.
    std::optional<WallpaperSegment> entitySegment(const std::optional<PackageSegment>& package) const;
    std::optional<Wallpaper> entity(const std::optional<PackageSegment>& package) const;
    // Through the first package that lists this wallpaper; none when no package does.
    std::optional<Wallpaper> entity() const;
};

} // namespace velora
