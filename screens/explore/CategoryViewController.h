#pragma once

#include "Compendo/RectangularGridComponent.h"
#include "UI/AbstractGridViewController.h"
#include "screens/explore/CategoryCollectionViewHeader.h"
#include "screens/explore/CategoryViewModel.h"

#include <QPointer>

namespace velora {

class EmptyViewPlaceholder;

// One category: its collections under its title, over its picture; the placeholder covers the
// screen while the network is down and nothing is shown.
class CategoryViewController
    : public AbstractGridViewController<CategoryViewModel, CategoryCollectionViewHeader, RectangularGridComponent> {
public:
    using AbstractGridViewController::AbstractGridViewController;

protected:
    void setupBindings() override;

private:
    QPointer<EmptyViewPlaceholder> placeholderView_;
};

} // namespace velora
