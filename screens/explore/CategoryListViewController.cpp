#include "CategoryListViewController.h"

#include "screens/explore/CategoryListViewModel.h"
#include "screens/StandInView.h"

namespace velora {

CategoryListViewController::CategoryListViewController(std::shared_ptr<CategoryListViewModel> viewModel) : viewModel_(std::move(viewModel)) {}

CategoryListViewController::~CategoryListViewController() = default;

void CategoryListViewController::loadView()
{
    setView(makeStandInView(viewModel_->title()));
}

} // namespace velora
