#include "ExploreViewController.h"

#include "screens/explore/ExploreViewModel.h"
#include "screens/StandInView.h"

namespace velora {

ExploreViewController::ExploreViewController(std::shared_ptr<ExploreViewModel> viewModel) : viewModel_(std::move(viewModel)) {}

ExploreViewController::~ExploreViewController() = default;

void ExploreViewController::loadView()
{
    setView(makeStandInView(viewModel_->title()));
}

} // namespace velora
