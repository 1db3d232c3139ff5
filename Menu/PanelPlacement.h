#pragma once

#include <QRect>
#include <optional>
#include <vector>

namespace velora {

struct PlacementScreen {
    QRect geometry;
    QRect available;
};

// Where the drop-down panel goes, in global coordinates. Its top-left sits at the anchor's
// bottom-left, or the panel sits above the anchor when the anchor is in the lower half of its
// screen (a tray at the bottom); it is kept inside that screen's available area, no taller than
// the room there beside the anchor, so it never covers its icon (its content then scrolls).
// Without an anchor it goes to the top-right of the first (primary) screen; an anchor on no
// screen counts as on the first.
QRect panelFrame(const std::optional<QRect>& anchor, const QSize& size, const std::vector<PlacementScreen>& screens);

// The same place where it lies wholly inside the available area of the screen that holds the
// anchor; none where no screen holds the anchor, the panel is wider than that area or no room
// is left beside the anchor.
std::optional<QRect> panelFrameInside(const QRect& anchor, const QSize& size, const std::vector<PlacementScreen>& screens);

} // namespace velora
