#pragma once

#include <QPointF>
#include <Qt>

namespace velora::kit {

// A scroll-wheel or touchpad scroll. Deltas are in pixels, positive when the content should
// move right or down (towards the start of the document). Plain mouse wheels have no phases;
// touchpads report the gesture's phase, then the momentum's.
struct WheelEvent {
    enum class Phase { None, Began, Changed, Ended, Cancelled };

    double scrollingDeltaX = 0;
    double scrollingDeltaY = 0;
    bool hasPreciseScrollingDeltas = false;
    Phase phase = Phase::None;
    Phase momentumPhase = Phase::None;
    QPointF position;   // in the coordinates of the scroll view that received it
    Qt::KeyboardModifiers modifiers;
};

} // namespace velora::kit
