#pragma once

#include "LibraryCollectionViewBodyHeader.h"
#include "LibraryCollectionViewModel.h"
#include "UI/AbstractSectionViewController.h"

#include <QPointer>
#include <memory>

namespace velora {

class EmptyViewPlaceholder;
class LibraryIntroViewController;
class RollPopupViewController;
class RollPopupViewModel;

// One favourite collection: its liked images, then the rest, under a band with its title and its
// Edit/Done, Roll, favourite and share buttons, over its picture. In edit mode liked images offer
// delete buttons and the others add buttons, and nothing opens; a popup tells when the
// collection enters or leaves the Roll. Signed out, Favorites' intro covers it.
class LibraryCollectionViewController
    : public AbstractSectionViewController<LibraryCollectionViewModel, LibraryCollectionViewBodyHeader> {
public:
    explicit LibraryCollectionViewController(std::shared_ptr<LibraryCollectionViewModel> viewModel);
    ~LibraryCollectionViewController() override;

    const std::shared_ptr<LibraryCollectionViewModel>& viewModel() const
    {
        return AbstractSectionViewController::viewModel;
    }
    const std::shared_ptr<RollPopupViewModel>& popupViewModel() const { return popupViewModel_; }
    // Made on the first placeholder value, then kept.
    EmptyViewPlaceholder* placeholderView() const;

protected:
    double layoutOffset() const override { return -30; }
    QSizeF minSpacing() const override { return {10, 10}; }
    QSizeF itemSize() const override { return {210, 155}; }
    kit::EdgeInsets headerInsets() const override { return {240, 65, 30, 65}; }
    kit::EdgeInsets sectionInsets() const override { return {0, 65, 30, 65}; }

    void setupViews() override;
    void setupBindings() override;

private:
    void setupCollection();

    std::shared_ptr<RollPopupViewModel> popupViewModel_;
    std::shared_ptr<RollPopupViewController> popupViewController_;
    std::shared_ptr<LibraryIntroViewController> introViewController_;
    QPointer<EmptyViewPlaceholder> placeholderView_;
};

} // namespace velora
