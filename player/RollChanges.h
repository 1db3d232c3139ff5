#pragma once

#include "Model/Slot.h"
#include "Model/Wallpaper.h"

#include <vector>

namespace velora {

// The Roll as the screens show it: one slot per screen, the main screen's first, and the
// waiting pictures in playing order.
struct RollChanges {
    std::vector<Slot> playing;
    std::vector<Wallpaper> waiting;

    bool operator==(const RollChanges&) const = default;
};

} // namespace velora
