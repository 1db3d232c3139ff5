/*
 * Joins one picture with the slots of the displays showing it. The id, image, package and dates
 * are all read through the segment, so they are stored in one place here. Calls that take a new
 * value return another wallpaper and leave this one unchanged.
 */
#pragma once

#include "Entity.h"
#include "Slot.h"
#include "WallpaperSegment.h"

#include <vector>

namespace velora {

// A picture in the Roll with the displays that show it. The slot list is `slotList` because
// Qt reserves `slots` as a keyword.
class Wallpaper : public Entity {
public:
    explicit Wallpaper(WallpaperSegment segment, std::vector<Slot> slotList = {})
        : segment_(std::move(segment)), slotList_(std::move(slotList))
    {
    }

    // This is the image's id, so the same picture from two packages gives equal ids.
    QString id() const override { return segment_.id(); }
    const WallpaperSegment& segment() const { return segment_; }
    const Image& image() const { return segment_.image(); }
    const PackageSegment& package() const { return segment_.package(); }
    Date createDate() const { return segment_.createDate(); }
    Date orderDateInUse() const { return segment_.orderDateInUse(); }
    Date orderDateCache() const { return segment_.orderDateCache(); }
    const std::vector<Slot>& slotList() const { return slotList_; }

    // The slots are passed along because the constructor would otherwise default them to an empty
    // list; the segment copies inside them keep their old date.
    Wallpaper orderDateInUse(Date date) const { return Wallpaper(segment_.orderDateInUse(date), slotList_); }
    Wallpaper orderDateCache(Date date) const { return Wallpaper(segment_.orderDateCache(date), slotList_); }
    Wallpaper slotList(std::vector<Slot> slotList) const { return Wallpaper(segment_, std::move(slotList)); }

    bool operator==(const Wallpaper&) const = default;

private:
    WallpaperSegment segment_;
    std::vector<Slot> slotList_;
};

} // namespace velora
