#pragma once

#include "Compendo/CircularGridComponent.h"
#include "UI/AbstractGridViewController.h"
#include "screens/explore/CategoryListCollectionViewHeader.h"
#include "screens/explore/CategoryListViewModel.h"

namespace velora {

// Every category as a circular cell; a click opens the category.
class CategoryListViewController
    : public AbstractGridViewController<CategoryListViewModel, CategoryListCollectionViewHeader, CircularGridComponent> {
public:
    using AbstractGridViewController::AbstractGridViewController;

protected:
    void setupBindings() override;
};

} // namespace velora
