#include "AskToKeepMenuAppViewController.h"

#include "Menu/AskToKeepMenuAppViewModel.h"
#include "screens/StandInView.h"

namespace velora {

AskToKeepMenuAppViewController::AskToKeepMenuAppViewController(std::shared_ptr<AskToKeepMenuAppViewModel> viewModel) : viewModel_(std::move(viewModel)) {}

AskToKeepMenuAppViewController::~AskToKeepMenuAppViewController() = default;

void AskToKeepMenuAppViewController::loadView()
{
    setView(makeStandInView(viewModel_->title()));
}

} // namespace velora
