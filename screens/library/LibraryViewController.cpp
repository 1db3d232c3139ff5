#include "LibraryViewController.h"

#include "screens/library/LibraryViewModel.h"
#include "screens/StandInView.h"

namespace velora {

LibraryViewController::LibraryViewController(std::shared_ptr<LibraryViewModel> viewModel) : viewModel_(std::move(viewModel)) {}

LibraryViewController::~LibraryViewController() = default;

void LibraryViewController::loadView()
{
    setView(makeStandInView(viewModel_->title()));
}

} // namespace velora
