/*
 * Converts wallpapers between model values and store rows, with links out to the image and slot
 * rows and an inverse link back to the packages. Writing builds the image and slot rows along with
 * the wallpaper row. Reading starts from a package segment: together with the image it makes a
 * wallpaper segment, and that segment is passed to each slot to complete the wallpaper.
 */
#include "data/Objects/RealmWallpaper.h"

#include "data/Objects/RealmPackage.h"
#include "data/Objects/StoredObject.h"

namespace velora {

const store::ClassSchema& RealmWallpaper::schema()
{
    // The lambda gives the loop a modifiable schema to add indexes to before the result becomes
    // the const static, which is built once.
    static const store::ClassSchema cls = [] {
        store::ClassSchema declared = store::ClassSchema(className(), primaryKey())
                                          .string(QStringLiteral("id"))
                                          .link(QStringLiteral("image"), RealmImage::className())
                                          .date(QStringLiteral("createDate"))
                                          .date(QStringLiteral("orderDateInUse"))
                                          .date(QStringLiteral("orderDateCache"))
                                          .list(QStringLiteral("slots"), RealmSlot::className())
                                          .inverse(QStringLiteral("packages"), QStringLiteral("RealmPackage"), QStringLiteral("wallpapers"));
        for (const QString& name : indexedProperties())
            declared.indexed(name);
        return declared;
    }();
    return cls;
}

RealmWallpaper::RealmWallpaper() : store::Object(stored::withDefaults(schema())) {}

RealmWallpaper::RealmWallpaper(const Wallpaper& entity) : RealmWallpaper()
{
    set(QStringLiteral("id"), entity.id());
    setLink(QStringLiteral("image"), RealmImage(entity.image()));
    set(QStringLiteral("createDate"), entity.createDate());
    set(QStringLiteral("orderDateInUse"), entity.orderDateInUse());
    set(QStringLiteral("orderDateCache"), entity.orderDateCache());
    // Appends to the empty list set by withDefaults, so the row follows the order of the model's
    // slot list.
    for (const Slot& slot : entity.slotList())
        append(QStringLiteral("slots"), RealmSlot(slot));
}

std::optional<RealmImage> RealmWallpaper::image() const
{
    return stored::link<RealmImage>(*this, QStringLiteral("image"));
}

std::vector<RealmSlot> RealmWallpaper::slotList() const
{
    return stored::list<RealmSlot>(*this, QStringLiteral("slots"));
}

std::vector<RealmPackage> RealmWallpaper::packages() const
{
    return stored::inverse<RealmPackage>(*this, QStringLiteral("packages"));
}

std::optional<WallpaperSegment> RealmWallpaper::entitySegment(const std::optional<PackageSegment>& package) const
{
    const auto picture = image();
    if (!picture || !package)
        return std::nullopt;
    return WallpaperSegment(picture->entity(), *package, createDate(), orderDateInUse(), orderDateCache());
}

std::optional<Wallpaper> RealmWallpaper::entity(const std::optional<PackageSegment>& package) const
{
    const auto segment = entitySegment(package);
    if (!segment)
        return std::nullopt;
    std::vector<Slot> displays;
    // Each slot gets the same segment. RealmSlot::entity gives none only without a segment, which
    // was ruled out above, so two listed slots yield two displays.
    for (const RealmSlot& slot : slotList()) {
        if (auto built = slot.entity(segment))
            displays.push_back(std::move(*built));
    }
    return Wallpaper(*segment, std::move(displays));
}

std::optional<Wallpaper> RealmWallpaper::entity() const
{
    const auto owners = packages();
    if (owners.empty())
        return std::nullopt;
    // When packages A and B both list this wallpaper, in that order, A alone supplies the segment.
    return entity(owners.front().entitySegment());
}

} // namespace velora
