/*
 * Converts displays between Slot values and store rows. A row holds the flags, dates and file path
 * but not the wallpaper's data: that tie lives in the slot list of the wallpaper row, and this
 * side sees it through an inverse property. This is why entity() needs the wallpaper segment
 * handed in, which RealmWallpaper::entity does for each slot it lists.
 */
#include "data/Objects/RealmSlot.h"

#include "data/Objects/RealmWallpaper.h"
#include "data/Objects/StoredObject.h"

namespace velora {

const store::ClassSchema& RealmSlot::schema()
{
    // The inverse property is not set by this class; it follows from the "slots" lists of the
    // wallpaper rows, and withDefaults leaves it alone.
    static const store::ClassSchema cls = store::ClassSchema(className(), primaryKey())
                                              .string(QStringLiteral("id"))
                                              .boolean(QStringLiteral("isMain"))
                                              .boolean(QStringLiteral("isBuiltIn"))
                                              .boolean(QStringLiteral("isActive"))
                                              .optionalString(QStringLiteral("path"))
                                              .date(QStringLiteral("createDate"))
                                              .date(QStringLiteral("updateDate"))
                                              .inverse(QStringLiteral("wallpapers"), QStringLiteral("RealmWallpaper"), QStringLiteral("slots"));
    return cls;
}

RealmSlot::RealmSlot() : store::Object(stored::withDefaults(schema())) {}

RealmSlot::RealmSlot(const Slot& entity) : RealmSlot()
{
    set(QStringLiteral("id"), entity.id());
    set(QStringLiteral("isMain"), entity.isMain());
    set(QStringLiteral("isBuiltIn"), entity.isBuiltIn());
    set(QStringLiteral("isActive"), entity.isActive());
    if (entity.original())
        set(QStringLiteral("path"), stored::urlText(*entity.original()));
    set(QStringLiteral("createDate"), entity.createDate());
    set(QStringLiteral("updateDate"), entity.updateDate());
}

std::vector<RealmWallpaper> RealmSlot::wallpapers() const
{
    return stored::inverse<RealmWallpaper>(*this, QStringLiteral("wallpapers"));
}

std::optional<Slot> RealmSlot::entity(const std::optional<WallpaperSegment>& wallpaper) const
{
    if (!wallpaper)
        return std::nullopt;
    const auto storedPath = path();
    // A path that is missing, malformed or relative yields a slot without an original, not a
    // missing slot.
    const std::optional<QUrl> original = storedPath ? stored::parseUrl(*storedPath) : std::nullopt;
    return Slot(id(), *wallpaper, original, isMain(), isBuiltIn(), isActive(), createDate(), updateDate());
}

} // namespace velora
