#pragma once

#include "Compendo/RectangularGridComponent.h"
#include "screens/explore/ExploreGridLikeSection.h"
#include "screens/explore/ExploreRectangularSectionSupplementaryView.h"

namespace velora {

// Rectangular pictures on the section's tinted picture block.
class ExploreRectangularSection final
    : public ExploreGridLikeSection<RectangularGridComponent, ExploreRectangularSectionSupplementaryView, ExploreSectionStyle::rectangular> {
public:
    using ExploreGridLikeSection::ExploreGridLikeSection;
};

} // namespace velora
