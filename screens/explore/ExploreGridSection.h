#pragma once

#include "Compendo/RectangularGridComponent.h"
#include "screens/explore/ExploreGridLikeSection.h"
#include "screens/explore/ExploreGridSupplementaryView.h"

namespace velora {

// Rectangular pictures under a black title, aligned with the other grid sections.
class ExploreGridSection final
    : public ExploreGridLikeSection<RectangularGridComponent, ExploreGridSupplementaryView, ExploreSectionStyle::grid> {
public:
    using ExploreGridLikeSection::ExploreGridLikeSection;
};

} // namespace velora
