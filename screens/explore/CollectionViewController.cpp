#include "CollectionViewController.h"

#include "screens/explore/CollectionViewModel.h"
#include "screens/StandInView.h"

namespace velora {

CollectionViewController::CollectionViewController(std::shared_ptr<CollectionViewModel> viewModel) : viewModel_(std::move(viewModel)) {}

CollectionViewController::~CollectionViewController() = default;

void CollectionViewController::loadView()
{
    setView(makeStandInView(viewModel_->title()));
}

} // namespace velora
