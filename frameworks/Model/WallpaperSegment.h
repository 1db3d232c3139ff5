/*
 * Keeps a picture together with its package and three dates, one for creation and two for
 * ordering. Calling an order date accessor with an argument returns a copy with that date
 * replaced. Wallpaper builds its own versions of these calls on top of them.
 */
#pragma once

#include "Image.h"
#include "PackageSegment.h"
#include "foundation/Date.h"

namespace velora {

// One picture of the Roll and the collection it came from.
class WallpaperSegment {
public:
    // Dates left out become the current time, so a picture restored from storage must be given its
    // stored dates.
    WallpaperSegment(Image image, PackageSegment package, Date createDate = Date::now(),
                     Date orderDateInUse = Date::now(), Date orderDateCache = Date::now())
        : image_(std::move(image)), package_(std::move(package)), createDate_(createDate),
          orderDateInUse_(orderDateInUse), orderDateCache_(orderDateCache)
    {
    }

    QString id() const { return image_.id(); }
    const Image& image() const { return image_; }
    const PackageSegment& package() const { return package_; }
    Date createDate() const { return createDate_; }
    Date orderDateInUse() const { return orderDateInUse_; }
    Date orderDateCache() const { return orderDateCache_; }

    WallpaperSegment orderDateInUse(Date date) const
    {
        // Starting from a full copy keeps createDate_ and the other order date as they were.
        WallpaperSegment copy = *this;
        copy.orderDateInUse_ = date;
        return copy;
    }
    WallpaperSegment orderDateCache(Date date) const
    {
        WallpaperSegment copy = *this;
        copy.orderDateCache_ = date;
        return copy;
    }

    bool operator==(const WallpaperSegment&) const = default;

private:
    Image image_;
    PackageSegment package_;
    Date createDate_;
    Date orderDateInUse_;
    Date orderDateCache_;
};

} // namespace velora
