#include "ExploreNestedScrollView.h"

#include <cmath>

namespace velora {

void ExploreNestedScrollView::scrollWheel(const kit::WheelEvent& event)
{
    if (std::abs(event.scrollingDeltaX) >= std::abs(event.scrollingDeltaY))
        ReactiveScrollView::scrollWheel(event);
    else
        passWheelOn(event);
}

} // namespace velora
