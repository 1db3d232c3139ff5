/*
 * Holds one display's id, the picture shown on it, that picture's cached file, and a few flags and
 * dates. There are no setters: calling original or wallpaper with an argument returns a changed
 * copy. The slot it was called on stays as it was, so the caller has to keep the result.
 */
#pragma once

#include "Entity.h"
#include "WallpaperSegment.h"
#include "foundation/Date.h"

#include <QUrl>
#include <optional>

namespace velora {

// One display and the picture it shows; the id is the display number in decimal.
class Slot : public Entity {
public:
    // Each omitted date is a separate call of Date::now(), so the two need not be equal; restoring
    // a saved slot means passing both.
    Slot(QString id, WallpaperSegment wallpaper, std::optional<QUrl> original = std::nullopt, bool isMain = false,
         bool isBuiltIn = false, bool isActive = false, Date createDate = Date::now(), Date updateDate = Date::now())
        : id_(std::move(id)), wallpaper_(std::move(wallpaper)), original_(std::move(original)), isMain_(isMain),
          isBuiltIn_(isBuiltIn), isActive_(isActive), createDate_(createDate), updateDate_(updateDate)
    {
    }

    QString id() const override { return id_; }
    const WallpaperSegment& wallpaper() const { return wallpaper_; }
    // The cached picture file, once downloaded.
    const std::optional<QUrl>& original() const { return original_; }
    bool isMain() const { return isMain_; }
    bool isBuiltIn() const { return isBuiltIn_; }
    bool isActive() const { return isActive_; }
    Date createDate() const { return createDate_; }
    Date updateDate() const { return updateDate_; }

    Slot original(std::optional<QUrl> original) const
    {
        // Passing std::nullopt clears the file; everything else, updateDate_ included, is carried
        // over unchanged.
        Slot copy = *this;
        copy.original_ = std::move(original);
        return copy;
    }
    Slot wallpaper(WallpaperSegment wallpaper) const
    {
        Slot copy = *this;
        copy.wallpaper_ = std::move(wallpaper);
        return copy;
    }

    // The dates count too: slots with the same display and picture are unequal when their
    // updateDate differs.
    bool operator==(const Slot&) const = default;

private:
    QString id_;
    WallpaperSegment wallpaper_;
    std::optional<QUrl> original_;
    bool isMain_;
    bool isBuiltIn_;
    bool isActive_;
    Date createDate_;
    Date updateDate_;
};

} // namespace velora
