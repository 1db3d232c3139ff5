#include "ExploreSectionViewController.h"

#include "screens/explore/ExploreSectionViewModel.h"
#include "screens/StandInView.h"

namespace velora {

ExploreSectionViewController::ExploreSectionViewController(std::shared_ptr<ExploreSectionViewModel> viewModel) : viewModel_(std::move(viewModel)) {}

ExploreSectionViewController::~ExploreSectionViewController() = default;

void ExploreSectionViewController::loadView()
{
    setView(makeStandInView(viewModel_->title()));
}

} // namespace velora
