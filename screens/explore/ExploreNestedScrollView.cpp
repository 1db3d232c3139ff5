#include "ExploreNestedScrollView.h"

#include <cmath>

namespace velora {

void ExploreNestedScrollView::scrollWheel(const kit::WheelEvent& event)
{
    if (std::abs(event.scrollingDeltaX) >= std::abs(event.scrollingDeltaY)) {
        // The band scrolls sideways only: a tie is a sideways scroll, not one for the tab.
        kit::WheelEvent sideways = event;
        sideways.scrollingDeltaY = 0;
        ReactiveScrollView::scrollWheel(sideways);
    } else
        passWheelOn(event);
}

} // namespace velora
