#pragma once

#include "Compendo/CircularGridComponent.h"
#include "screens/explore/ExploreGridLikeSection.h"
#include "screens/explore/ExploreRectangularSectionSupplementaryView.h"

namespace velora {

// Circular pictures on the section's tinted picture block.
class ExploreCircularSection final
    : public ExploreGridLikeSection<CircularGridComponent, ExploreRectangularSectionSupplementaryView, ExploreSectionStyle::rectangular> {
public:
    using ExploreGridLikeSection::ExploreGridLikeSection;
};

} // namespace velora
