/*
 * Converts entities to stored objects and back by leaving the work to the stored types: their
 * constructors take the entity, and their entity methods rebuild it. A slot's way back is the
 * exception, as it must first gather segments from its package and wallpaper.
 */
#include "data/Mappers/Mappers.h"

namespace velora {

std::optional<RealmSection> SectionMapper::object(const Section& entity) const { return RealmSection(entity); }
std::optional<Section> SectionMapper::entity(const RealmSection& object) const { return object.entity(); }

// The section goes through a temporary stored object, so whatever that form doesn't keep is
// missing from the result too.
Section storedForm(const Section& section) { return RealmSection(section).entity(); }

std::optional<RealmCategory> CategoryMapper::object(const Category& entity) const { return RealmCategory(entity); }
std::optional<Category> CategoryMapper::entity(const RealmCategory& object) const { return object.entity(); }

std::optional<RealmCollection> CollectionMapper::object(const Collection& entity) const { return RealmCollection(entity); }
std::optional<Collection> CollectionMapper::entity(const RealmCollection& object) const { return object.entity(); }

std::optional<RealmSegment> SegmentMapper::object(const PreviewSegment& entity) const { return RealmSegment(entity); }
std::optional<PreviewSegment> SegmentMapper::entity(const RealmSegment& object) const { return object.entity(); }

std::optional<RealmImage> ImageMapper::object(const Image& entity) const { return RealmImage(entity); }
std::optional<Image> ImageMapper::entity(const RealmImage& object) const { return object.entity(); }

std::optional<RealmPackage> PackageMapper::object(const Package& entity) const { return RealmPackage(entity); }
std::optional<Package> PackageMapper::entity(const RealmPackage& object) const { return object.entity(); }

std::optional<RealmWallpaper> WallpaperMapper::object(const Wallpaper& entity) const { return RealmWallpaper(entity); }
std::optional<Wallpaper> WallpaperMapper::entity(const RealmWallpaper& object) const { return object.entity(); }

std::optional<RealmSlot> SlotMapper::object(const Slot& entity) const { return RealmSlot(entity); }

std::optional<Slot> SlotMapper::entity(const RealmSlot& object) const
{
    const auto wallpapers = object.wallpapers();
    // With none returned here, entitiesIn leaves the slot out and records -1 as its position.
    if (wallpapers.empty())
        return std::nullopt;
    const auto packages = wallpapers.front().packages();
    if (packages.empty())
        return std::nullopt;
    // Built from the inside out: the package's segment goes into the wallpaper's, and that one
    // into the slot.
    return object.entity(wallpapers.front().entitySegment(packages.front().entitySegment()));
}

} // namespace velora
