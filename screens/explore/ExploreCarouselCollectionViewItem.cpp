/*
 * Shows one section as a horizontal band of cards with an arrow on either side. Two subjects carry
 * the state, the current index and the card count, and showArrows follows both. Arrow presses go
 * through step, while the end of a scroll and a window's resize go through autoScroll; either way
 * the new index is published and scrollToCard moves the band. loadView has to run before
 * setupBindings, which subscribes to the views made there.
 */
#include "ExploreCarouselCollectionViewItem.h"

#include "UI/FlatButton.h"
#include "foundation/NotificationCenter.h"
#include "kit/CollectionView.h"
#include "kit/FlowLayout.h"
#include "kit/Localized.h"
#include "kit/Notifications.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"
#include "rx/qt/Binder.h"
#include "screens/explore/ExploreCarouselElementCollectionViewItem.h"
#include "screens/explore/ExploreCarouselSection.h"
#include "screens/explore/ExploreNestedScrollView.h"

#include <QFont>
#include <QGridLayout>
#include <algorithm>
#include <cmath>

namespace velora {

namespace {

FlatButton* makeArrow(const QString& title, const QString& name, QWidget* container)
{
    auto* button = new FlatButton(container);
    button->setObjectName(name);
    button->setTitle(title);
    // Half of the 44 by 44 size set below, which makes the button a circle.
    button->setCornerRadius(22);
    button->setBackgroundColor(QColor(255, 255, 255, 220));
    button->setHighlightedBackgroundColor(QColor(255, 255, 255));
    QFont font = button->font();
    font.setPointSize(22);
    button->setFont(font);
    button->setFixedSize(44, 44);
    auto* layout = new QHBoxLayout(container);
    // The side margins keep the arrow 16 away from the band's edge and make the container 16 + 44
    // + 16 = 76 wide.
    layout->setContentsMargins(16, 0, 16, 0);
    layout->addWidget(button);
    return button;
}

} // namespace

ExploreCarouselCollectionViewItem::ExploreCarouselCollectionViewItem() = default;

ExploreCarouselCollectionViewItem::~ExploreCarouselCollectionViewItem()
{
    // The bindings end first. The collection view may outlive this object and holds it as data
    // source and delegate, so both are cleared to keep it from calling a destroyed item.
    insetBinding_.dispose();
    disposeBag_ = rx::DisposeBag();
    if (innerCollectionView_) {
        innerCollectionView_->setDataSource(nullptr);
        innerCollectionView_->setDelegate(nullptr);
    }
}

void ExploreCarouselCollectionViewItem::loadView()
{
    auto* root = new QWidget;
    auto* grid = new QGridLayout(root);
    grid->setContentsMargins(0, 0, 0, 0);
    scrollView_ = new ExploreNestedScrollView(root);
    scrollView_->setObjectName(QStringLiteral("scrollView"));
    scrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView_->setFrameShape(QFrame::NoFrame);
    innerCollectionView_ = new kit::CollectionView;
    innerCollectionView_->setObjectName(QStringLiteral("innerCollectionView"));
    innerCollectionView_->setSelectable(true);
    innerCollectionViewFlowLayout_ = std::make_shared<kit::FlowLayout>();
    innerCollectionViewFlowLayout_->setScrollDirection(kit::ScrollDirection::Horizontal);
    // The height of 300 is only a default: sizeForItemAt answers with the height of the view.
    innerCollectionViewFlowLayout_->setItemSize(QSizeF(cardWidth, 300));
    innerCollectionViewFlowLayout_->setMinimumInteritemSpacing(cardSpacing);
    innerCollectionViewFlowLayout_->setMinimumLineSpacing(cardSpacing);
    innerCollectionView_->setCollectionViewLayout(innerCollectionViewFlowLayout_);
    innerCollectionView_->setDataSource(this);
    innerCollectionView_->setDelegate(this);
    scrollView_->setDocumentView(innerCollectionView_);
    // The band and both arrow containers share grid cell 0, 0, so the arrows lie over the cards
    // and take no width from them. raise() below keeps them in front.
    grid->addWidget(scrollView_, 0, 0);

    leftButtonContainer_ = new QWidget(root);
    leftButtonContainer_->setObjectName(QStringLiteral("leftButtonContainer"));
    leftNavigationButton_ = makeArrow(QStringLiteral("‹"), QStringLiteral("leftNavigationButton"), leftButtonContainer_);
    leftNavigationButton_->setAccessibleName(kit::localized(QStringLiteral("Previous")));
    rightButtonContainer_ = new QWidget(root);
    rightButtonContainer_->setObjectName(QStringLiteral("rightButtonContainer"));
    rightNavigationButton_ = makeArrow(QStringLiteral("›"), QStringLiteral("rightNavigationButton"), rightButtonContainer_);
    rightNavigationButton_->setAccessibleName(kit::localized(QStringLiteral("Next")));
    grid->addWidget(leftButtonContainer_, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(rightButtonContainer_, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    leftButtonContainer_->raise();
    rightButtonContainer_->raise();
    setView(root);
}

void ExploreCarouselCollectionViewItem::viewDidLoad()
{
    kit::CollectionViewItem::viewDidLoad();
    // No sender filter: the resize of every window snaps the band.
    QPointer<ExploreCarouselCollectionViewItem> self(this);
    // The callback holds a QPointer instead of this, so a notification that comes after the item
    // is gone does nothing.
    NotificationCenter::defaultCenter()
        .notifications(kit::notification::windowDidResize)
        .subscribe([self](const Notification&) {
            if (self)
                self->autoScroll();
        })
        .disposed(disposeBag_);
    setupBindings();
    // The card type must be registered before itemForRepresentedObjectAt asks for it by its reuse
    // identifier.
    innerCollectionView_->registerItem<ExploreCarouselElementCollectionViewItem>();
}

void ExploreCarouselCollectionViewItem::viewDidLayout()
{
    kit::CollectionViewItem::viewDidLayout();
    // Card heights follow the view's height, so a new layout of the view makes the sizes worked
    // out before stale.
    if (innerCollectionViewFlowLayout_)
        innerCollectionViewFlowLayout_->invalidateLayout();
}

void ExploreCarouselCollectionViewItem::setupBindings()
{
    QPointer<ExploreCarouselCollectionViewItem> self(this);
    const auto main = rx::Schedulers::main();
    // debounce waits until the presses pause for arrowDebounce, so a quick burst on one arrow
    // moves the band by one card. Each arrow has its own timer, and the index is read when that
    // timer fires, not at the press.
    auto left = leftNavigationButton_->tap().debounce(arrowDebounce, main).map([](rx::Unit) { return Direction::left; });
    auto right = rightNavigationButton_->tap().debounce(arrowDebounce, main).map([](rx::Unit) { return Direction::right; });
    rx::merge(left, right)
        .withLatestFrom(currentItemChangedSubject_.asObservable(),
                        [](Direction direction, int index) { return std::pair{direction, index}; })
        .subscribe([self](const std::pair<Direction, int>& move) {
            if (self)
                self->step(move.first, move.second);
        })
        .disposed(disposeBag_);
    scrollView_->rx()
        .didEndScroll()
        .subscribe([self](rx::Unit) {
            if (self)
                self->autoScroll();
        })
        .disposed(disposeBag_);
    // Only the count is filtered for repeats. An index published again with the same value still
    // updates the arrows.
    rx::combineLatest(currentItemChangedSubject_.asObservable(), itemsCountSubject_.asObservable().distinctUntilChanged(),
                      [](int index, int count) { return std::pair{index, count}; })
        .subscribe([self](const std::pair<int, int>& state) {
            if (self)
                self->showArrows(state.first, state.second);
        })
        .disposed(disposeBag_);
}

// Takes the section to show; null counts as a band without cards.
void ExploreCarouselCollectionViewItem::setSection(std::shared_ptr<ExploreCarouselSection> section)
{
    section_ = std::move(section);
    itemsCount_ = section_ ? section_->numberOfInnerItems() : 0;
    // Always reload: cards of the same count may stand for other entries.
    if (currentItem() >= itemsCount_)
        currentItemChangedSubject_.onNext(std::max(0, itemsCount_ - 1));
    // The count goes out after the index has been corrected. Going from 10 cards at index 7 to 3
    // cards, the index first drops to 2 and then the count 3 hides the right arrow. The other way
    // round, showArrows would briefly see index 7 of 3.
    itemsCountSubject_.onNext(itemsCount_);
    if (innerCollectionView_)
        innerCollectionView_->reloadData();
}

void ExploreCarouselCollectionViewItem::bindSectionInset(const rx::Observable<kit::EdgeInsets>& insets)
{
    // The previous binding has to end first, or an item bound a second time would follow two
    // streams of insets. It is kept apart from disposeBag_ so that it can be replaced on its own.
    insetBinding_.dispose();
    QPointer<ExploreCarouselCollectionViewItem> self(this);
    // The values are moved to the main thread because they change the layout and scroll a view.
    // Insets equal to the present ones return early and cause no scrolling.
    insetBinding_ = insets.observeOn(rx::Schedulers::main()).subscribe([self](const kit::EdgeInsets& value) {
        if (!self || !self->innerCollectionViewFlowLayout_ || self->innerCollectionViewFlowLayout_->sectionInset() == value)
            return;
        self->innerCollectionViewFlowLayout_->setSectionInset(value);
        // A window's resize snapped the band before its new margins came: the card in view is
        // placed again by them, where a band laid out afresh at this width shows it.
        self->scrollToCard(self->currentItem());
    });
}

// Finds the card whose start is nearest to the offset x. Half a pitch is added before rounding
// down: if the pitch were 100, x = 149 would give 1 and x = 150 would give 2.
int ExploreCarouselCollectionViewItem::snapIndex(double x, int count)
{
    const double pitch = cardWidth + cardSpacing;
    const int index = int(std::floor((x + pitch / 2) / pitch));
    // An offset below zero gives 0 and one past the end gives the last card. The inner max keeps
    // the upper bound at 0 for an empty band, since std::clamp needs a range that is not reversed.
    return std::clamp(index, 0, std::max(0, count - 1));
}

void ExploreCarouselCollectionViewItem::autoScroll()
{
    if (!scrollView_)
        return;
    const int index = snapIndex(scrollView_->contentOffset().x(), itemsCount_);
    // The index is published before the scrolling starts, so the arrows change at once and not
    // when the movement ends.
    currentItemChangedSubject_.onNext(index);
    scrollToCard(index);
}

void ExploreCarouselCollectionViewItem::step(Direction direction, int current)
{
    const int n = itemsCount_;
    if (n == 0)
        return;
    const int next = direction == Direction::right ? current + 1 : current - 1;
    // The band does not wrap around: with 5 cards, a step right from index 4 would be 5 and is
    // dropped.
    if (next < 0 || next >= n)
        return;
    currentItemChangedSubject_.onNext(next);
    scrollToCard(next);
}

void ExploreCarouselCollectionViewItem::scrollToCard(int index)
{
    // The cards are addressed by item alone, so the section is fixed at 0.
    if (innerCollectionView_)
        innerCollectionView_->scrollToItems({kit::IndexPath{0, index}}, kit::CollectionView::CenteredHorizontally, true);
}

void ExploreCarouselCollectionViewItem::showArrows(int index, int count)
{
    if (!leftButtonContainer_ || !rightButtonContainer_)
        return;
    // A single card has nowhere to go, whatever the index says. Without this case, an index left
    // over from a longer section would show the left arrow.
    if (count == 1) {
        leftButtonContainer_->setHidden(true);
        rightButtonContainer_->setHidden(true);
        return;
    }
    // With 5 cards, index 0 hides only the left arrow, index 4 only the right one, and those
    // between show both.
    leftButtonContainer_->setHidden(index == 0);
    rightButtonContainer_->setHidden(index == count - 1);
}

int ExploreCarouselCollectionViewItem::numberOfItems(kit::CollectionView&, int)
{
    // The count stored by setSection is used, so the grid, step and the arrows work from the same
    // number.
    return itemsCount_;
}

std::shared_ptr<kit::CollectionViewItem> ExploreCarouselCollectionViewItem::itemForRepresentedObjectAt(
    kit::CollectionView& collectionView, const kit::IndexPath& indexPath)
{
    auto item = collectionView.makeItem<ExploreCarouselElementCollectionViewItem>(
        kit::reuseIdentifier<ExploreCarouselElementCollectionViewItem>(), indexPath);
    // An index outside the section leaves the card without a value instead of reading past the end
    // of the items.
    if (item && section_ && indexPath.item >= 0 && indexPath.item < section_->numberOfInnerItems())
        item->setValue(section_->viewModel().items()[std::size_t(indexPath.item)].componentModel());
    return item;
}

std::optional<QSizeF> ExploreCarouselCollectionViewItem::sizeForItemAt(kit::CollectionView&, kit::CollectionViewLayout&,
                                                                       const kit::IndexPath&)
{
    // Gives the cards a fixed width and the full height of the band, in place of the layout's
    // default size.
    return QSizeF(cardWidth, view()->height());
}

void ExploreCarouselCollectionViewItem::didSelectItemsAt(kit::CollectionView& collectionView,
                                                         const std::set<kit::IndexPath>& indexPaths)
{
    // A selection serves as a press here. It is cleared at once so that the card does not stay
    // selected and can be pressed again.
    collectionView.deselectItems(indexPaths);
    if (indexPaths.empty() || !section_)
        return;
    // The set is ordered, so this is the lowest index, and only that card's action runs even if
    // several were selected.
    const kit::IndexPath first = *indexPaths.begin();
    const auto& items = section_->viewModel().items();
    if (first.item >= 0 && std::size_t(first.item) < items.size())
        items[std::size_t(first.item)].didSelectItem();
}

} // namespace velora
