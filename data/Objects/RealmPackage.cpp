/*
 * Converts a package of the Roll to stored objects and back. The constructor links the preview
 * segment, copies both dates and appends the wallpapers. Reading has two levels: entitySegment()
 * rebuilds the segment with its dates, and entity() starts from that result and adds the
 * wallpapers.
 */
#include "data/Objects/RealmPackage.h"

#include "data/Objects/StoredObject.h"

namespace velora {

const store::ClassSchema& RealmPackage::schema()
{
    static const store::ClassSchema cls = store::ClassSchema(className(), primaryKey())
                                              .string(QStringLiteral("id"))
                                              .link(QStringLiteral("segment"), RealmSegment::className())
                                              .date(QStringLiteral("createDate"))
                                              .date(QStringLiteral("updateDate"))
                                              .list(QStringLiteral("wallpapers"), RealmWallpaper::className());
    return cls;
}

RealmPackage::RealmPackage() : store::Object(stored::withDefaults(schema())) {}

RealmPackage::RealmPackage(const Package& entity) : RealmPackage()
{
    set(QStringLiteral("id"), entity.id());
    setLink(QStringLiteral("segment"), RealmSegment(entity.preview()));
    set(QStringLiteral("createDate"), entity.createDate());
    set(QStringLiteral("updateDate"), entity.updateDate());
    for (const Wallpaper& wallpaper : entity.wallpapers())
        append(QStringLiteral("wallpapers"), RealmWallpaper(wallpaper));
}

std::optional<RealmSegment> RealmPackage::segment() const
{
    return stored::link<RealmSegment>(*this, QStringLiteral("segment"));
}

std::vector<RealmWallpaper> RealmPackage::wallpapers() const
{
    return stored::list<RealmWallpaper>(*this, QStringLiteral("wallpapers"));
}

std::optional<PackageSegment> RealmPackage::entitySegment() const
{
    const auto preview = segment();
    // Unlike a collection, a package without its segment is not patched up from its id; entity()
    // passes this none on.
    if (!preview)
        return std::nullopt;
    return PackageSegment(preview->entity(), createDate(), updateDate());
}

std::optional<Package> RealmPackage::entity() const
{
    // Built once here and handed to each wallpaper, so all of them are rebuilt with the same
    // package data.
    const auto package = entitySegment();
    if (!package)
        return std::nullopt;
    std::vector<Wallpaper> entities;
    for (const RealmWallpaper& wallpaper : wallpapers()) {
        // A wallpaper that gives none is skipped: of three with the second unreadable, the first
        // and third remain, in that order.
        if (auto built = wallpaper.entity(package))
            entities.push_back(std::move(*built));
    }
    return Package(*package, std::move(entities));
}

} // namespace velora
