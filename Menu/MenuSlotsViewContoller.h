#pragma once

#include "kit/CollectionViewDataSource.h"
#include "kit/ViewController.h"
#include "rx/BehaviorSubject.h"
#include "rx/DisposeBag.h"

#include <QPointer>
#include <memory>
#include <vector>

namespace velora {

class FlatButton;
class MenuItemViewModel;
class MenuSlotsViewModel;
class ReactiveScrollView;
namespace kit {
class CollectionView;
}

// The strip of pictures now on the desktops: one 220 x 140 cell per page in a horizontal
// collection view, arrows that page by one, and a hand scroll that settles on the nearest cell.
// The current index always names an existing cell: it is clamped when the list shrinks and when
// a scroll ends past either end, and nothing ever scrolls to a missing cell.
class MenuSlotsViewContoller final : public kit::ViewController, public kit::CollectionViewDataSource {
    Q_OBJECT
public:
    enum class Route { left, right };
    struct Constants {
        static constexpr int itemWidth = 220;
        static constexpr int itemHeight = 140;
    };

    explicit MenuSlotsViewContoller(std::shared_ptr<MenuSlotsViewModel> viewModel);
    ~MenuSlotsViewContoller() override;

    // The current cell's index; starts at 0 and is replayed.
    rx::BehaviorSubject<int> currentSlotChangedSubject{0};
    const std::vector<std::shared_ptr<MenuItemViewModel>>& items() const { return slots_; }
    kit::CollectionView* collectionView() const;
    ReactiveScrollView* scrollView() const { return scrollView_; }

    int numberOfItems(kit::CollectionView& collectionView, int section) override;
    std::shared_ptr<kit::CollectionViewItem> itemForRepresentedObjectAt(kit::CollectionView& collectionView,
                                                                        const kit::IndexPath& indexPath) override;

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    void slotsChanged(std::vector<std::shared_ptr<MenuItemViewModel>> items);
    void currentSlotChanged(Route direction, int index);
    void autoScrolling();
    void navigationButtonsVisible(int index, int count);
    void scrollTo(int index);

    std::shared_ptr<MenuSlotsViewModel> viewModel_;
    std::vector<std::shared_ptr<MenuItemViewModel>> slots_;
    QWidget* leftButtonContainer_ = nullptr;
    QWidget* rightButtonContainer_ = nullptr;
    ReactiveScrollView* scrollView_ = nullptr;
    QPointer<kit::CollectionView> collectionView_;
    FlatButton* leftNavigationButton_ = nullptr;
    FlatButton* rightNavigationButton_ = nullptr;
    rx::DisposeBag bag_;
};

} // namespace velora
