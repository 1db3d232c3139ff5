/*
 * Declares a mapper for each pair of entity and stored type, filling in the two conversions that
 * Mapper leaves abstract. None has fields of its own, and each carries the EType and OType that
 * AnyMapper checks, so any of them can be boxed there. The using-declarations matter because an
 * override named entity would otherwise hide the base overload that takes an optional.
 */
#pragma once

#include "data/Mappers/Mapper.h"
#include "data/Objects/RealmCategory.h"
#include "data/Objects/RealmCollection.h"
#include "data/Objects/RealmImage.h"
#include "data/Objects/RealmPackage.h"
#include "data/Objects/RealmSection.h"
#include "data/Objects/RealmSegment.h"
#include "data/Objects/RealmSlot.h"
#include "data/Objects/RealmWallpaper.h"

#include "Model/Category.h"
#include "Model/Collection.h"
#include "Model/Image.h"
#include "Model/Package.h"
#include "Model/PreviewSegment.h"
#include "Model/Section.h"
#include "Model/Slot.h"
#include "Model/Wallpaper.h"

namespace velora {

// The mapper of each stored entity type; nested objects are converted by their owners.

class SectionMapper final : public Mapper<Section, RealmSection> {
public:
    using Mapper::entity;
    std::optional<RealmSection> object(const Section& entity) const override;
    // Doesn't check isValid itself; the overload taking an optional does so before it calls this
    // one.
    std::optional<Section> entity(const RealmSection& object) const override;
};

class CategoryMapper final : public Mapper<Category, RealmCategory> {
public:
    using Mapper::entity;
    std::optional<RealmCategory> object(const Category& entity) const override;
    std::optional<Category> entity(const RealmCategory& object) const override;
};

class CollectionMapper final : public Mapper<Collection, RealmCollection> {
public:
    using Mapper::entity;
    std::optional<RealmCollection> object(const Collection& entity) const override;
    std::optional<Collection> entity(const RealmCollection& object) const override;
};

// Here the names differ: the entity is a PreviewSegment, the stored type a RealmSegment.
class SegmentMapper final : public Mapper<PreviewSegment, RealmSegment> {
public:
    using Mapper::entity;
    std::optional<RealmSegment> object(const PreviewSegment& entity) const override;
    std::optional<PreviewSegment> entity(const RealmSegment& object) const override;
};

class ImageMapper final : public Mapper<Image, RealmImage> {
public:
    using Mapper::entity;
    std::optional<RealmImage> object(const Image& entity) const override;
    std::optional<Image> entity(const RealmImage& object) const override;
};

class PackageMapper final : public Mapper<Package, RealmPackage> {
public:
    using Mapper::entity;
    std::optional<RealmPackage> object(const Package& entity) const override;
    std::optional<Package> entity(const RealmPackage& object) const override;
};

// SlotMapper doesn't go through this mapper; it asks the stored wallpaper for a segment directly.
class WallpaperMapper final : public Mapper<Wallpaper, RealmWallpaper> {
public:
    using Mapper::entity;
    std::optional<RealmWallpaper> object(const Wallpaper& entity) const override;
    std::optional<Wallpaper> entity(const RealmWallpaper& object) const override;
};

// A section as the store reads it back once written.
Section storedForm(const Section& section);

// A slot carries its wallpaper, which carries its package, so a slot is rebuilt through the
// first wallpaper that lists it and that wallpaper's first package.
class SlotMapper final : public Mapper<Slot, RealmSlot> {
public:
    using Mapper::entity;
    // Holds a value for every slot, while the way back may be empty.
    std::optional<RealmSlot> object(const Slot& entity) const override;
    // None when no wallpaper lists the slot or the first one has no package. Later ones are not
    // tried: if the first wallpaper has no package and the second has one, the result is still
    // none.
    std::optional<Slot> entity(const RealmSlot& object) const override;
};

} // namespace velora
