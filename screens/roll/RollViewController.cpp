#include "RollViewController.h"

#include "screens/roll/RollViewModel.h"
#include "screens/StandInView.h"

namespace velora {

RollViewController::RollViewController(std::shared_ptr<RollViewModel> viewModel) : viewModel_(std::move(viewModel)) {}

RollViewController::~RollViewController() = default;

void RollViewController::loadView()
{
    setView(makeStandInView(viewModel_->title()));
}

} // namespace velora
