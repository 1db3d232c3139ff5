#pragma once

#include "UI/FlatButton.h"
#include "screens/explore/ExploreNestedScrollView.h"
#include "kit/CollectionView.h"
#include "kit/CollectionViewDataSource.h"
#include "kit/CollectionViewDelegate.h"
#include "kit/CollectionViewItem.h"
#include "kit/EdgeInsets.h"
#include "rx/BehaviorSubject.h"
#include "rx/DisposeBag.h"
#include "rx/Observable.h"
#include "rx/PublishSubject.h"

#include <QPointer>
#include <memory>

namespace velora {

namespace kit {
class CollectionView;
class FlowLayout;
} // namespace kit
class ExploreCarouselSection;
class FlatButton;
class ExploreNestedScrollView;

// The band of a carousel section: its cards side by side, arrows that step one card, and a snap
// to the nearest card when a scroll ends or any window is resized.
class ExploreCarouselCollectionViewItem : public kit::CollectionViewItem,
                                          public kit::CollectionViewDataSource,
                                          public kit::CollectionViewDelegate {
    Q_OBJECT
public:
    enum class Direction { left, right };

    static constexpr double cardWidth = 600;
    static constexpr double cardSpacing = 49.8;
    static constexpr std::chrono::milliseconds arrowDebounce{200};

    ExploreCarouselCollectionViewItem();
    ~ExploreCarouselCollectionViewItem() override;

    const std::shared_ptr<ExploreCarouselSection>& section() const { return section_; }
    // Shows the section's cards from a fresh reload, keeping the current card within them.
    void setSection(std::shared_ptr<ExploreCarouselSection> section);
    // Replaces the binding of the inner insets.
    void bindSectionInset(const rx::Observable<kit::EdgeInsets>& insets);
    int itemsCount() const { return itemsCount_; }
    int currentItem() const { return currentItemChangedSubject_.value(); }

    // The card a scroll that ended at `x` settles on, within `count` cards.
    static int snapIndex(double x, int count);

    ExploreNestedScrollView* scrollView() const { return scrollView_; }
    kit::CollectionView* innerCollectionView() const { return innerCollectionView_; }
    QWidget* leftButtonContainer() const { return leftButtonContainer_; }
    QWidget* rightButtonContainer() const { return rightButtonContainer_; }
    FlatButton* leftNavigationButton() const { return leftNavigationButton_; }
    FlatButton* rightNavigationButton() const { return rightNavigationButton_; }

    void autoScroll();

    int numberOfItems(kit::CollectionView& collectionView, int section) override;
    std::shared_ptr<kit::CollectionViewItem> itemForRepresentedObjectAt(kit::CollectionView& collectionView,
                                                                       const kit::IndexPath& indexPath) override;
    std::optional<QSizeF> sizeForItemAt(kit::CollectionView& collectionView, kit::CollectionViewLayout& layout,
                                        const kit::IndexPath& indexPath) override;
    void didSelectItemsAt(kit::CollectionView& collectionView, const std::set<kit::IndexPath>& indexPaths) override;

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayout() override;

private:
    void setupBindings();
    void step(Direction direction, int current);
    void scrollToCard(int index);
    void showArrows(int index, int count);

    QPointer<ExploreNestedScrollView> scrollView_;
    QPointer<kit::CollectionView> innerCollectionView_;
    std::shared_ptr<kit::FlowLayout> innerCollectionViewFlowLayout_;
    QPointer<QWidget> leftButtonContainer_;
    QPointer<QWidget> rightButtonContainer_;
    QPointer<FlatButton> leftNavigationButton_;
    QPointer<FlatButton> rightNavigationButton_;
    int itemsCount_ = 0;
    std::shared_ptr<ExploreCarouselSection> section_;
    rx::PublishSubject<int> itemsCountSubject_;
    rx::BehaviorSubject<int> currentItemChangedSubject_{0};
    rx::Disposable insetBinding_;
    rx::DisposeBag disposeBag_;
};

} // namespace velora
