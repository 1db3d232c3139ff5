/*
 * Connects the view model's streams to a grid, its header and an overlay. setupBindings() hooks
 * them up on top of the base class's bindings, and its subscriptions share one dispose bag. The
 * overlay is hidden, not destroyed, on success, so the next search shows the same one again.
 */
#include "SearchViewController.h"

#include "SearchIntroViewController.h"
#include "StartLibraryScreens.h"
#include "kit/EdgePins.h"
#include "rx/Rx.h"
#include "rx/qt/Binder.h"

namespace velora {

SearchViewController::SearchViewController(std::shared_ptr<SearchViewModel> viewModel) : AbstractGridViewController(std::move(viewModel))
{
    // The nibs have to be registered before the view loads.
    startLibraryScreens();
}

SearchViewController::~SearchViewController() = default;

SearchIntroViewController& SearchViewController::introViewController()
{
    if (!introViewController_)
        introViewController_ = std::make_shared<SearchIntroViewController>(viewModel()->intro());
    return *introViewController_;
}

void SearchViewController::setupBindings()
{
    AbstractGridViewController::setupBindings();
    items()(viewModel()->items())([](int, const std::shared_ptr<SearchViewModel::ItemViewModel>& item,
                                   RectangularGridComponent& cell) { cell.setValue(item->componentModel()); })
        .disposed(disposeBag);
    viewModel()->searchQueryValue().subscribe(header()->searchResult()).disposed(disposeBag);
    viewModel()->introHidden()
        .subscribe(rx::Binder<bool>(this, [](SearchViewController& self, bool hidden) {
            // Direct children come in stacking order, so the last one is on top; last() needs a
            // list that is not empty.
            const auto children = self.view()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
            if (children.isEmpty())
                return;
            QWidget* overlay = self.introViewController().view();
            const bool onTop = overlay->parentWidget() == self.view() && overlay->isVisible()
                               && children.last() == overlay;
            if (hidden && onTop) {
                overlay->hide();
            } else if (!hidden && !onTop) {
                // setParent() hides a widget, so show() has to come after it; raise() puts the
                // overlay above its siblings.
                overlay->setParent(self.view());
                kit::EdgePins::pin(*overlay);
                overlay->raise();
                overlay->show();
            }
        }))
        .disposed(disposeBag);
    rx().viewWillAppear().subscribe(viewModel()->displayed()).disposed(disposeBag);
}

} // namespace velora
