#pragma once

#include "UI/ReactiveScrollView.h"

namespace velora {

// The scroll view of a carousel band: mainly sideways scrolling moves the cards, mainly
// vertical scrolling goes on to the Explore tab.
class ExploreNestedScrollView : public ReactiveScrollView {
    Q_OBJECT
public:
    using ReactiveScrollView::ReactiveScrollView;

protected:
    void scrollWheel(const kit::WheelEvent& event) override;
};

} // namespace velora
