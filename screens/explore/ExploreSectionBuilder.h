#pragma once

#include "screens/explore/ExploreViewModel.h"

#include <memory>

namespace velora {

class ExploreSection;

// Picks the section object for a section by its catalogue style; every call gives a new one.
class ExploreSectionBuilder {
public:
    std::shared_ptr<ExploreSection> build(const ExploreViewModel::SectionViewModel& viewModel) const;
};

} // namespace velora
