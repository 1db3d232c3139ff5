#include "LibraryCollectionViewController.h"

#include "screens/library/LibraryCollectionViewModel.h"
#include "screens/StandInView.h"

namespace velora {

LibraryCollectionViewController::LibraryCollectionViewController(std::shared_ptr<LibraryCollectionViewModel> viewModel) : viewModel_(std::move(viewModel)) {}

LibraryCollectionViewController::~LibraryCollectionViewController() = default;

void LibraryCollectionViewController::loadView()
{
    setView(makeStandInView(viewModel_->title()));
}

} // namespace velora
