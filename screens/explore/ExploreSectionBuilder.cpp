/*
 * Maps a section's catalogue style to the section class that draws it and hands the view model to
 * a new shared object.
 */
#include "ExploreSectionBuilder.h"

#include "screens/explore/ExploreCarouselSection.h"
#include "screens/explore/ExploreCircularSection.h"
#include "screens/explore/ExploreGridSection.h"
#include "screens/explore/ExploreRectangularSection.h"

namespace velora {

std::shared_ptr<ExploreSection> ExploreSectionBuilder::build(const ExploreViewModel::SectionViewModel& viewModel) const
{
    switch (viewModel.style()) {
    case Section::Style::carousel:
        return std::make_shared<ExploreCarouselSection>(viewModel);
    case Section::Style::circular:
        return std::make_shared<ExploreCircularSection>(viewModel);
    case Section::Style::rectangular:
        return std::make_shared<ExploreRectangularSection>(viewModel);
    // Grid leaves the switch for the return below, which also catches a value outside the listed
    // styles. Without a default case, a compiler can still warn about a style added later.
    case Section::Style::grid:
        break;
    }
    return std::make_shared<ExploreGridSection>(viewModel);
}

} // namespace velora
