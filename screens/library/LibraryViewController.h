#pragma once

#include "Compendo/EditableGridComponent.h"
#include "LibraryViewHeader.h"
#include "LibraryViewModel.h"
#include "UI/AbstractGridViewController.h"

#include <QPointer>
#include <memory>

namespace velora {

class EmptyViewPlaceholder;
class LibraryIntroViewController;

// The Favorites tab: favourite collections in editable cells under a header with the title, a
// play button and Edit/Done; in edit mode each cell offers its delete button. The intro or the
// offline placeholder covers the grid when the view model asks for it.
class LibraryViewController : public AbstractGridViewController<LibraryViewModel, LibraryViewHeader, EditableGridComponent> {
public:
    explicit LibraryViewController(std::shared_ptr<LibraryViewModel> viewModel);
    ~LibraryViewController() override;

    const std::shared_ptr<LibraryViewModel>& viewModel() const { return AbstractGridViewController::viewModel; }

    // Both made on first use, then kept.
    LibraryIntroViewController& introViewController();
    EmptyViewPlaceholder& errorPlaceholder();

protected:
    double layoutOffset() const override { return -30; }
    double headerHeight() const override { return 240; }
    QSizeF itemSize() const override { return {210, 210}; }
    QSizeF minSpacing() const override { return {10, 10}; }
    kit::EdgeInsets sectionInsets() const override { return {0, 65, 40, 65}; }

    void setupViews() override;
    void setupBindings() override;
    // Escape leaves the edit mode.
    bool cancelOperation() override;

private:
    std::shared_ptr<LibraryIntroViewController> introViewController_;
    QPointer<EmptyViewPlaceholder> errorPlaceholder_;
};

} // namespace velora
