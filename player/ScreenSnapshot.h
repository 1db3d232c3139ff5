#pragma once

#include "Model/Slot.h"
#include "Model/WallpaperSegment.h"

#include <QString>
#include <cstdint>

namespace velora {

namespace desktop {
class Screen;
}

// A screen as the player's handlers see it: plain values read on the main thread, so that the
// storage queue never touches a QScreen.
struct ScreenSnapshot {
    std::uint32_t id = 0;
    bool isMain = false;
    bool isBuiltIn = false;
    bool isActive = true;

    // Main thread only.
    static ScreenSnapshot of(const desktop::Screen& screen);

    // The screen key: the id in plain decimal digits.
    QString key() const;
    // A new slot putting `wallpaper` on this screen, with no picture file yet.
    Slot slot(const WallpaperSegment& wallpaper) const;

    bool operator==(const ScreenSnapshot&) const = default;
};

} // namespace velora
