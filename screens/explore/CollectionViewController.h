#pragma once

#include "Compendo/RectangularImageGridComponent.h"
#include "UI/AbstractGridViewController.h"
#include "screens/explore/CollectionCollectionViewHeader.h"
#include "screens/explore/CollectionViewModel.h"

#include <QPointer>
#include <memory>

namespace velora {

class EmptyViewPlaceholder;
class RollPopupViewController;
class RollPopupViewModel;

// One collection: its header with the Roll, favourite and share buttons over a grid of its
// images, each with buttons of its own; the Roll popup tells of every later change of the
// collection's Roll state; the placeholder covers an empty collection while offline.
class CollectionViewController
    : public AbstractGridViewController<CollectionViewModel, CollectionCollectionViewHeader, RectangularImageGridComponent> {
public:
    explicit CollectionViewController(std::shared_ptr<CollectionViewModel> viewModel);
    ~CollectionViewController() override;

    // The screen's model, as the navigation reads it.
    const std::shared_ptr<CollectionViewModel>& viewModel() const { return AbstractGridViewController::viewModel; }
    const std::shared_ptr<RollPopupViewModel>& popupViewModel() const { return popupViewModel_; }

protected:
    QSizeF itemSize() const override { return {180, 120}; }
    kit::EdgeInsets sectionInsets() const override { return {0, 80, 40, 80}; }
    void setupViews() override;
    void setupBindings() override;

private:
    static void configure(const std::shared_ptr<CollectionItemViewModel>& item, RectangularImageGridComponent& cell);

    std::shared_ptr<RollPopupViewModel> popupViewModel_;
    std::shared_ptr<RollPopupViewController> popupViewController_;
    QPointer<EmptyViewPlaceholder> placeholderView_;
};

} // namespace velora
