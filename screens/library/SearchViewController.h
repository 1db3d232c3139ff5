#pragma once

#include "Compendo/RectangularGridComponent.h"
#include "SearchCollectionViewHeader.h"
#include "SearchViewModel.h"
#include "UI/AbstractGridViewController.h"

#include <memory>

namespace velora {

class SearchIntroViewController;

// The collections found for the main window's search field, under a header that repeats the
// query; an intro covers them while a search loads, found nothing or failed.
class SearchViewController
    : public AbstractGridViewController<SearchViewModel, SearchCollectionViewHeader, RectangularGridComponent> {
public:
    explicit SearchViewController(std::shared_ptr<SearchViewModel> viewModel);
    ~SearchViewController() override;

    // What the navigation hands new queries to.
    const std::shared_ptr<SearchViewModel>& viewModel() const { return AbstractGridViewController::viewModel; }

    // Made on first use with the view model's intro, then kept.
    SearchIntroViewController& introViewController();

protected:
    QSizeF itemSize() const override { return {180, 180}; }
    kit::EdgeInsets sectionInsets() const override { return {0, 80, 40, 80}; }

    void setupBindings() override;

private:
    std::shared_ptr<SearchIntroViewController> introViewController_;
};

} // namespace velora
