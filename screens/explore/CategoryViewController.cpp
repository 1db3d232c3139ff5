#include "CategoryViewController.h"

#include "screens/explore/CategoryViewModel.h"
#include "screens/StandInView.h"

namespace velora {

CategoryViewController::CategoryViewController(std::shared_ptr<CategoryViewModel> viewModel) : viewModel_(std::move(viewModel)) {}

CategoryViewController::~CategoryViewController() = default;

void CategoryViewController::loadView()
{
    setView(makeStandInView(viewModel_->title()));
}

} // namespace velora
