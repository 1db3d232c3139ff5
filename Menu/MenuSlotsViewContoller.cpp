/*
 * Shows the pictures now playing as a strip of pages and keeps one current index in step with the
 * arrows, hand scrolling and list changes. Each new list goes through slotsChanged into slots_,
 * from which the collection view asks for its cells. An arrow tap goes through currentSlotChanged
 * and the end of a scroll through autoScrolling; both publish the index on
 * currentSlotChangedSubject and then call scrollTo. The same subject, combined with the number of
 * slots, decides which arrows are visible.
 */
#include "MenuSlotsViewContoller.h"

#include "Compendo/ComponentModel.h"
#include "Compendo/RollGridComponent.h"
#include "Menu/MenuItemViewModel.h"
#include "Menu/MenuSlotsViewModel.h"
#include "Rivulo/ReactiveSinks.h"
#include "UI/FlatButton.h"
#include "UI/ReactiveScrollView.h"
#include "account/SharingSource.h"
#include "kit/CollectionView.h"
#include "kit/EdgePins.h"
#include "kit/FlowLayout.h"
#include "kit/Localized.h"
#include "kit/NibLoading.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"
#include "rx/qt/Binder.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

namespace velora {

namespace {

FlatButton* arrow(QWidget* container, const char* name, const QString& title, const QString& spoken)
{
    auto* button = new FlatButton(container);
    button->setObjectName(QLatin1String(name));
    button->setTitle(title);
    button->setAccessibleName(spoken);
    button->setTitleColor(Qt::white);
    button->setBackgroundColor(QColor(0, 0, 0, 90));
    button->setHighlightedBackgroundColor(QColor(0, 0, 0, 140));
    QFont font = button->font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setBold(true);
    button->setFont(font);
    button->setFixedSize(24, 32);
    return button;
}

// Centres the arrow vertically: (140 - 32) / 2 puts its top at 54. It stays hidden until
// navigationButtonsVisible knows the count of slots.
QWidget* arrowContainer(QWidget* parent, const char* name, int x)
{
    auto* container = new QWidget(parent);
    container->setObjectName(QLatin1String(name));
    container->setGeometry(x, (MenuSlotsViewContoller::Constants::itemHeight - 32) / 2, 24, 32);
    container->hide();
    return container;
}

} // namespace

MenuSlotsViewContoller::MenuSlotsViewContoller(std::shared_ptr<MenuSlotsViewModel> viewModel)
    : viewModel_(std::move(viewModel))
{
}

// The subscriptions hold a plain pointer to this object, so they go first. The collection view may
// already be gone, in which case the QPointer is null; if it is still there, it must not ask a
// destroyed data source for cells.
MenuSlotsViewContoller::~MenuSlotsViewContoller()
{
    bag_ = rx::DisposeBag();
    if (collectionView_)
        collectionView_->setDataSource(nullptr);
}

kit::CollectionView* MenuSlotsViewContoller::collectionView() const
{
    return collectionView_;
}

void MenuSlotsViewContoller::loadView()
{
    auto* root = new QWidget();
    root->setFixedSize(Constants::itemWidth, Constants::itemHeight);
    setView(root);
}

void MenuSlotsViewContoller::viewDidLoad()
{
    QWidget* root = view();
    scrollView_ = new ReactiveScrollView(root);
    scrollView_->setObjectName(QStringLiteral("scrollView"));
    kit::EdgePins::pin(*scrollView_);
    // A scroll bar or a frame would take room from the 220 x 140 viewport, and a cell would no
    // longer fit it exactly.
    scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView_->setFrameShape(QFrame::NoFrame);
    collectionView_ = new kit::CollectionView;
    collectionView_->setObjectName(QStringLiteral("collectionView"));
    scrollView_->setDocumentView(collectionView_);
    // One cell per page, no spacing: settling counts pages of exactly one item width.
    auto flow = std::make_shared<kit::FlowLayout>();
    flow->setScrollDirection(kit::ScrollDirection::Horizontal);
    flow->setItemSize(QSizeF(Constants::itemWidth, Constants::itemHeight));
    flow->setMinimumInteritemSpacing(0);
    flow->setMinimumLineSpacing(0);
    collectionView_->setCollectionViewLayout(flow);
    collectionView_->registerItemNib(*kit::nib<RollGridComponent>(), kit::reuseIdentifier<RollGridComponent>());
    collectionView_->setDataSource(this);

    // The containers are created after the scroll view, so as later siblings they are stacked
    // above it and the arrows lie over the pictures. The right one starts at 220 - 24 = 196.
    leftButtonContainer_ = arrowContainer(root, "leftButtonContainer", 0);
    rightButtonContainer_ = arrowContainer(root, "rightButtonContainer", Constants::itemWidth - 24);
    leftNavigationButton_ = arrow(leftButtonContainer_, "leftNavigationButton", QStringLiteral("‹"),
                                  kit::localized(QStringLiteral("Previous")));
    rightNavigationButton_ = arrow(rightButtonContainer_, "rightNavigationButton", QStringLiteral("›"),
                                   kit::localized(QStringLiteral("Next")));

    auto* self = this;
    rx::merge(leftNavigationButton_->tap().map([](const rx::Unit&) { return Route::left; }),
              rightNavigationButton_->tap().map([](const rx::Unit&) { return Route::right; }))
        .withLatestFrom(currentSlotChangedSubject.asObservable(),
                        [](Route direction, int index) { return std::pair{direction, index}; })
        .subscribe([self](const std::pair<Route, int>& page) { self->currentSlotChanged(page.first, page.second); })
        .disposed(bag_);
    scrollView_->rx().didEndScroll().subscribe([self](const rx::Unit&) { self->autoScrolling(); }).disposed(bag_);
    const auto items = viewModel_->items().share(1);
    // The list reaches slotsChanged through mainAsync. The two bindings below have no such hop, so
    // they can see a new count before slots_ holds the list.
    items.observeOn(rx::Schedulers::mainAsync())
        .subscribe([self](const MenuSlotsViewModel::Items& list) { self->slotsChanged(list); })
        .disposed(bag_);
    items.map([](const MenuSlotsViewModel::Items& list) { return list.size() != 1; })
        .subscribe(reactive::scrollEnabled(*scrollView_))
        .disposed(bag_);
    // Runs on a new count as well as on a new index. When five slots become two while index 4 is
    // current, the pair (4, 2) already hides the right arrow, and (1, 2) follows once slotsChanged
    // has clamped the index.
    rx::combineLatest(items.map([](const MenuSlotsViewModel::Items& list) { return int(list.size()); }).distinctUntilChanged(),
                      currentSlotChangedSubject.asObservable(),
                      [](int count, int index) { return std::pair{index, count}; })
        .subscribe([self](const std::pair<int, int>& state) { self->navigationButtonsVisible(state.first, state.second); })
        .disposed(bag_);
}

void MenuSlotsViewContoller::slotsChanged(std::vector<std::shared_ptr<MenuItemViewModel>> items)
{
    slots_ = std::move(items);
    collectionView_->reloadData();
    // A shorter list leaves the index on its last cell.
    const int count = int(slots_.size());
    // With index 4 and three slots left, 4 > 2 gives index 2. An empty list has no last cell, so
    // the index stays as it was and a later list clamps it if needed.
    const int index = currentSlotChangedSubject.value();
    if (count > 0 && index > count - 1) {
        currentSlotChangedSubject.onNext(count - 1);
        scrollTo(count - 1);
    }
}

void MenuSlotsViewContoller::navigationButtonsVisible(int index, int count)
{
    leftButtonContainer_->setHidden(count <= 1 || index <= 0);
    rightButtonContainer_->setHidden(count <= 1 || index >= count - 1);
}

void MenuSlotsViewContoller::currentSlotChanged(Route direction, int index)
{
    if (slots_.size() == 1)
        return;
    const int target = direction == Route::right ? index + 1 : index - 1;
    // Paging stops at the ends and does not wrap: with three slots, right from index 2 gives 3 and
    // is dropped before the index is published.
    if (target < 0 || target >= int(slots_.size()))
        return;
    currentSlotChangedSubject.onNext(target);
    scrollTo(target);
}

void MenuSlotsViewContoller::autoScrolling()
{
    // Without this, slots_.size() - 1 would wrap round to a huge unsigned value and the upper
    // limit below would mean nothing.
    if (slots_.empty())
        return;
    const double x = scrollView_->contentOffset().x();
    // Adding half a page before flooring rounds to the nearest page: offset 100 gives floor(210 /
    // 220) = 0, and offset 110 gives floor(220 / 220) = 1. An offset of -150 gives -1, which the
    // clamp turns into 0.
    const double page = std::floor((0.5 * Constants::itemWidth + x) / Constants::itemWidth);
    const int index = int(std::clamp(page, 0.0, double(slots_.size() - 1)));
    currentSlotChangedSubject.onNext(index);
    scrollTo(index);
}

void MenuSlotsViewContoller::scrollTo(int index)
{
    // The strip has a single section, 0. Centring a cell as wide as the viewport puts the offset
    // at index * 220, so index 2 lands on 440, which autoScrolling rounds back to 2.
    collectionView_->scrollToItems({kit::IndexPath{0, index}}, kit::CollectionView::CenteredHorizontally, true);
}

int MenuSlotsViewContoller::numberOfItems(kit::CollectionView&, int)
{
    return int(slots_.size());
}

std::shared_ptr<kit::CollectionViewItem> MenuSlotsViewContoller::itemForRepresentedObjectAt(kit::CollectionView& collectionView,
                                                                                            const kit::IndexPath& indexPath)
{
    const auto& item = slots_.at(std::size_t(indexPath.item));
    auto cell = collectionView.makeItem<RollGridComponent>(kit::reuseIdentifier<RollGridComponent>(), indexPath);
    // The bindings below belong to the cell and not to this controller, so they go into the cell's
    // bag instead of bag_.
    rx::DisposeBag& bag = cell->disposeBag();
    cell->setShowsTitle(false);
    // Positions count from 1, so item 0 gets 1; a lone picture gets none.
    cell->position().onNext(slots_.size() == 1 ? std::optional<int>() : std::optional<int>(indexPath.item + 1));
    cell->setValue(ComponentModel(item->title(), std::nullopt, item->wallpaper().image(), item->manager()));
    item->favoriting().subscribe(cell->isFavorite()).disposed(bag);
    item->isFavoriteButtonHidden()
        .subscribe(rx::Binder<bool>(cell->favoriteButton(), [](FlatButton& button, bool hidden) { button.setHidden(hidden); }))
        .disposed(bag);
    cell->deleteButton()->tap().subscribe(item->removed()).disposed(bag);
    cell->favoriteButton()->tap().subscribe(item->favorited()).disposed(bag);
    cell->openButton()->tap().subscribe(item->opened()).disposed(bag);
    // The weak pointer keeps the tap handler from extending the source's life, and the QPointer
    // turns null if the button is deleted. Both are tested at the tap, because either may have
    // gone since the cell was filled.
    if (const std::weak_ptr<SharingSource> source = item->sharingSource(); !source.expired()) {
        cell->setShareAvailable(true);
        QPointer<FlatButton> button(cell->shareButton());
        cell->shareButton()->tap()
            .subscribe([button, source](const rx::Unit&) {
                auto sharing = source.lock();
                if (!button || !sharing)
                    return;
                sharing->showPicker(button);
            })
            .disposed(bag);
    } else {
        cell->setShareAvailable(false);
    }
    // notInRoll is dropped, so it leaves the cell's state as it was. Of the rest, loaded becomes
    // normal and everything else loading.
    item->paperState()
        .filter([](PaperState state) { return state != PaperState::notInRoll; })
        .map([](PaperState state) {
            return state == PaperState::loaded ? RollGridComponent::State::normal : RollGridComponent::State::loading;
        })
        .subscribe(cell->state())
        .disposed(bag);
    return cell;
}

} // namespace velora
