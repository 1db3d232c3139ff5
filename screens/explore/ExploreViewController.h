#pragma once

#include "kit/CollectionView.h"
#include "kit/CollectionViewDataSource.h"
#include "kit/CollectionViewDelegate.h"
#include "kit/ViewController.h"
#include "rx/BehaviorRelay.h"
#include "rx/DisposeBag.h"
#include "rx/PublishSubject.h"
#include "rx/Unit.h"
#include "screens/explore/ExploreCollectionViewDelegateLayout.h"
#include "screens/explore/ExploreSectionBuilder.h"

#include <QPointer>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace velora {

namespace kit {
class CollectionView;
class ScrollView;
} // namespace kit
class EmptyViewPlaceholder;
class ExploreSection;
class ExploreViewModel;

// The Explore tab: the catalogue's sections in one collection view, refreshed each time the tab
// is about to appear and on Command-R (at most once per half second), with the empty picture
// over it while the catalogue is empty.
class ExploreViewController : public kit::ViewController,
                              public kit::CollectionViewDataSource,
                              public kit::CollectionViewDelegate,
                              public ExploreCollectionViewDelegateLayout {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds refreshThrottle{500};

    explicit ExploreViewController(std::shared_ptr<ExploreViewModel> viewModel);
    ~ExploreViewController() override;

    const std::shared_ptr<ExploreViewModel>& viewModel() const { return viewModel_; }
    kit::CollectionView* collectionView() const { return collectionView_; }
    // The section objects now shown.
    const std::vector<std::shared_ptr<ExploreSection>>& sections() const { return shown_; }

    bool keyDown(const kit::KeyEvent& event) override;

    int numberOfSections(kit::CollectionView& collectionView) override;
    int numberOfItems(kit::CollectionView& collectionView, int section) override;
    std::shared_ptr<kit::CollectionViewItem> itemForRepresentedObjectAt(kit::CollectionView& collectionView,
                                                                       const kit::IndexPath& indexPath) override;
    QWidget* viewForSupplementaryElementOfKind(kit::CollectionView& collectionView, const QString& kind,
                                               const kit::IndexPath& indexPath) override;
    void didSelectItemsAt(kit::CollectionView& collectionView, const std::set<kit::IndexPath>& indexPaths) override;

    ExploreSectionStyle styleForSectionAt(kit::CollectionView& collectionView, ExploreCollectionViewLayout& layout,
                                          int section) override;
    void sectionInsets(kit::CollectionView& collectionView, ExploreCollectionViewLayout& layout,
                       const kit::EdgeInsets& insets) override;

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    void setupBindings();
    EmptyViewPlaceholder& placeholderView();
    ExploreSection* sectionAt(int index) const;

    std::shared_ptr<ExploreViewModel> viewModel_;
    QPointer<kit::CollectionView> collectionView_;
    QPointer<kit::ScrollView> scrollView_;
    rx::BehaviorRelay<std::vector<std::shared_ptr<ExploreSection>>> sections_{{}};
    // The list the collection view was last reloaded with, read in place: the layout asks about
    // every section in each pass.
    std::vector<std::shared_ptr<ExploreSection>> shown_;
    // What every object of `shown_` was last given: each block of a pass reports the same margin.
    std::optional<kit::EdgeInsets> insetsGiven_;
    QPointer<EmptyViewPlaceholder> placeholderView_;
    ExploreSectionBuilder builder_;
    rx::PublishSubject<rx::Unit> refreshSubject_;
    rx::DisposeBag disposeBag_;
};

} // namespace velora
