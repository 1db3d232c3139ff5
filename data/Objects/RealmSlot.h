#pragma once

#include "Model/Slot.h"
#include "Model/WallpaperSegment.h"
#include "store/Object.h"
#include "store/Schema.h"

#include <optional>
#include <vector>

namespace velora {

class RealmWallpaper;

// One display of the Roll; the picture it shows is the wallpaper whose slot list holds it.
class RealmSlot : public store::Object {
public:
    static QString className() { return QStringLiteral("RealmSlot"); }
    static QString primaryKey() { return QStringLiteral("id"); }
    static const store::ClassSchema& schema();

    RealmSlot();
    explicit RealmSlot(const Slot& entity);
    explicit RealmSlot(const store::Object& object) : store::Object(object) {}

    QString id() const { return string(QStringLiteral("id")); }
    bool isMain() const { return boolean(QStringLiteral("isMain")); }
    bool isBuiltIn() const { return boolean(QStringLiteral("isBuiltIn")); }
    bool isActive() const { return boolean(QStringLiteral("isActive")); }
    std::optional<QString> path() const { return optionalString(QStringLiteral("path")); }
    Date createDate() const { return date(QStringLiteral("createDate")); }
    Date updateDate() const { return date(QStringLiteral("updateDate")); }
    // The wallpapers whose slot lists hold this slot, in database order.
    std::vector<RealmWallpaper> wallpapers() const;

    // None without a wallpaper segment.
    std::optional<Slot> entity(const std::optional<WallpaperSegment>& wallpaper) const;
};

} // namespace velora
