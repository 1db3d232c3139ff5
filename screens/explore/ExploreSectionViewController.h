/*
 * Ties one section view model to a collection view, for which the controller is both data source
 * and delegate. The widgets exist only once loadView has run, and items_ is filled by bindings
 * made in viewDidLoad; until then the view accessors give null and the count is 0.
 */
#pragma once

#include "kit/CollectionView.h"
#include "kit/CollectionViewDataSource.h"
#include "kit/CollectionViewDelegate.h"
#include "kit/ImageView.h"
#include "kit/ViewController.h"
#include "rx/DisposeBag.h"
#include "screens/explore/ExploreSectionViewModel.h"

#include <QPointer>
#include <memory>
#include <vector>

namespace velora {

// One catalogue section on its own: its picture behind a header and the grid of its previews.
class ExploreSectionViewController : public kit::ViewController,
                                     public kit::CollectionViewDataSource,
                                     public kit::CollectionViewDelegate {
    Q_OBJECT
public:
    // The layout gets this through referenceSizeForHeaderInSection, paired with the collection
    // view's width.
    static constexpr double headerHeight = 250;

    explicit ExploreSectionViewController(std::shared_ptr<ExploreSectionViewModel> viewModel);
    ~ExploreSectionViewController() override;

    const std::shared_ptr<ExploreSectionViewModel>& viewModel() const { return viewModel_; }
    kit::CollectionView* collectionView() const { return collectionView_; }
    kit::ImageView* backgroundImageView() const { return backgroundImageView_; }
    // The item identifier of a section style.
    static QString identifier(Section::Style style);

    int numberOfItems(kit::CollectionView& collectionView, int section) override;
    std::shared_ptr<kit::CollectionViewItem> itemForRepresentedObjectAt(kit::CollectionView& collectionView,
                                                                       const kit::IndexPath& indexPath) override;
    QWidget* viewForSupplementaryElementOfKind(kit::CollectionView& collectionView, const QString& kind,
                                               const kit::IndexPath& indexPath) override;
    std::optional<QSizeF> referenceSizeForHeaderInSection(kit::CollectionView& collectionView,
                                                          kit::CollectionViewLayout& layout, int section) override;
    void didSelectItemsAt(kit::CollectionView& collectionView, const std::set<kit::IndexPath>& indexPaths) override;

protected:
    void loadView() override;
    // Needs loadView to have run, as it uses both widgets without a null check.
    void viewDidLoad() override;

private:
    std::shared_ptr<ExploreSectionViewModel> viewModel_;
    // Both pointers are set in loadView and turn null by themselves if the widget is deleted
    // first, which the destructor checks for the collection view.
    QPointer<kit::ImageView> backgroundImageView_;
    QPointer<kit::CollectionView> collectionView_;
    // The indices the collection view passes in refer to this list, so replacing it has to go
    // together with a reload.
    std::vector<ExploreSectionItemViewModel> items_;
    // Holds the bindings whose handlers use this controller, so the destructor empties it before
    // anything else.
    rx::DisposeBag disposeBag_;
};

} // namespace velora
