/*
 * Binds the view model's categories to the grid's cells and reports each coming appearance back to
 * it, after the base class has made its own bindings.
 */
#include "CategoryListViewController.h"

#include "rx/Rx.h"

namespace velora {

void CategoryListViewController::setupBindings()
{
    AbstractGridViewController::setupBindings();
    items()(viewModel->categories().asObservable())(
        [](int, const std::shared_ptr<CategoryListItemViewModel>& item, CircularGridComponent& cell) {
            cell.setValue(item->componentModel());
        })
        .disposed(disposeBag);
    rx().viewWillAppear().subscribe(viewModel->displayed()).disposed(disposeBag);
}

} // namespace velora
