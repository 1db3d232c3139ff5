/*
 * Connects one category's view model to its placeholder, grid cells, header and background. The
 * subscriptions made here are released through the dispose bag.
 */
#include "CategoryViewController.h"

#include "rx/Rx.h"
#include "screens/explore/PlaceholderView.h"

namespace velora {

void CategoryViewController::setupBindings()
{
    AbstractGridViewController::setupBindings();
    placeholderView_ = makePlaceholder(*view(), EmptyViewPlaceholder::Mode::category);
    viewModel->isPlaceholderHidden()
        .drive(rx::Binder<bool>(placeholderView_.data(), [](EmptyViewPlaceholder& placeholder, bool hidden) {
            placeholder.setHidden(hidden);
        }))
        .disposed(disposeBag);
    items()(viewModel->collections().asObservable())(
        [](int, const std::shared_ptr<CategoryItemViewModel>& item, RectangularGridComponent& cell) {
            cell.setValue(item->componentModel());
        })
        .disposed(disposeBag);
    // The component model is empty until a category arrives. Dropping empty values leaves the
    // header and background untouched and makes the dereference in the map valid; both
    // subscriptions below build on this pipeline.
    const auto models = viewModel->componentModel()
                            .asObservable()
                            .filter([](const std::optional<ComponentModel>& model) { return model.has_value(); })
                            .map([](const std::optional<ComponentModel>& model) { return *model; });
    models.subscribe(header()->componentModel()).disposed(disposeBag);
    models.subscribe(backgroundComponentModel()).disposed(disposeBag);
    rx().viewWillAppear().subscribe(viewModel->displayed()).disposed(disposeBag);
}

} // namespace velora
