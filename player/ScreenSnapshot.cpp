/*
 * Copies a screen's id and flags into a plain struct, whose id then yields the text key under
 * which a new slot is made.
 */
#include "player/ScreenSnapshot.h"

#include "desktop/Screen.h"
#include "desktop/ScreenId.h"

namespace velora {

ScreenSnapshot ScreenSnapshot::of(const desktop::Screen& screen)
{
    return {screen.id(), screen.isMain(), screen.isBuiltIn(), screen.isActive()};
}

QString ScreenSnapshot::key() const
{
    return desktop::displayNumber(id);
}

Slot ScreenSnapshot::slot(const WallpaperSegment& wallpaper) const
{
    return Slot(key(), wallpaper, std::nullopt, isMain, isBuiltIn, isActive);
}

} // namespace velora
