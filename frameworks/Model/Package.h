/*
 * Joins the stored segment of a collection with the wallpapers made for it. Id, preview and dates
 * all come from the segment, so they cannot disagree with it.
 */
#pragma once

#include "Entity.h"
#include "PackageSegment.h"
#include "Wallpaper.h"

#include <vector>

namespace velora {

// A collection in the Roll; its id is the collection's.
class Package : public Entity {
public:
    explicit Package(PackageSegment segment, std::vector<Wallpaper> wallpapers = {})
        : segment_(std::move(segment)), wallpapers_(std::move(wallpapers))
    {
    }

    QString id() const override { return segment_.id(); }
    const PackageSegment& segment() const { return segment_; }
    const PreviewSegment& preview() const { return segment_.preview(); }
    Date createDate() const { return segment_.createDate(); }
    Date updateDate() const { return segment_.updateDate(); }
    const std::vector<Wallpaper>& wallpapers() const { return wallpapers_; }

    // Returns a new package and leaves this one as it was; the segment is copied whole, so the
    // update date does not move.
    Package wallpapers(std::vector<Wallpaper> wallpapers) const { return Package(segment_, std::move(wallpapers)); }

    bool operator==(const Package&) const = default;

private:
    PackageSegment segment_;
    std::vector<Wallpaper> wallpapers_;
};

} // namespace velora
