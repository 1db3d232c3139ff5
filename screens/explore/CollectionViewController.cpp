/*
 * Connects a collection's view model to the header, the grid cells, the Roll popup and the
 * placeholder. State runs from the view model's drivers into the widgets, and taps run back into
 * its observers. setupViews places the popup and the header's tooltips, setupBindings subscribes
 * the header and feeds the grid, and configure binds a single cell to its item. Subscriptions of
 * the screen live in disposeBag, those of a cell in the cell's own bag.
 */
#include "CollectionViewController.h"

#include "Compendo/RollPopupViewController.h"
#include "Compendo/RollPopupViewModel.h"
#include "account/SharingSource.h"
#include "kit/EdgePins.h"
#include "kit/Localized.h"
#include "kit/RectEdge.h"
#include "rx/Rx.h"
#include "screens/explore/PlaceholderView.h"

namespace velora {

namespace {

// Wraps a control's setEnabled as an observer of bool, so that a driver or a plain observable can
// be led straight into it.
template<class T>
rx::AnyObserver<bool> enabled(T* control)
{
    return rx::Binder<bool>(control, [](T& target, bool on) { target.setEnabled(on); });
}

// The first text goes with true and the second with false, so the tooltip names what a press will
// do and not the present state.
void setRollTooltip(TooltipButton& button, const rx::Observable<bool>& rolled)
{
    button.setTooltip(rolled, kit::localized(QStringLiteral("Remove from Roll")), kit::localized(QStringLiteral("Add to Roll")),
                      kit::RectEdge::MaxY);
}

void setFavoriteTooltip(TooltipButton& button, const rx::Observable<bool>& favorited)
{
    button.setTooltip(favorited, kit::localized(QStringLiteral("Remove from Favorites")),
                      kit::localized(QStringLiteral("Add to Favorites")), kit::RectEdge::MaxY);
}

} // namespace

CollectionViewController::CollectionViewController(std::shared_ptr<CollectionViewModel> viewModel)
    : AbstractGridViewController(viewModel)
{
    // The popup gets a stream of titles, because the collection may still be loading when the
    // controller is built. An empty model maps to an empty optional, not to an empty text.
    const auto title = viewModel->attributes().asObservable().map([](const std::optional<ComponentModel>& model) {
        return model ? std::optional<QString>(model->title()) : std::nullopt;
    });
    popupViewModel_ = std::make_shared<RollPopupViewModel>(RollPopupViewModel::Location::collection, title);
    popupViewController_ = std::make_shared<RollPopupViewController>(popupViewModel_);
}

CollectionViewController::~CollectionViewController()
{
    // The bag belongs to the base class and would outlive the members declared here. Replacing it
    // ends the subscriptions before the popup's model and controller are released.
    disposeBag = rx::DisposeBag();
}

void CollectionViewController::setupViews()
{
    // The base goes first, since the lines below already use view() and header().
    AbstractGridViewController::setupViews();
    addChildViewController(popupViewController_);
    QWidget* popup = popupViewController_->view();
    // In Qt, setParent hides a widget even if it was visible, so show() has to come after it.
    // raise() lifts the popup only above the siblings present now; a child added later would lie
    // on top.
    popup->setParent(view());
    popup->raise();
    kit::EdgePins::pin(*popup);
    popup->show();
    header()->shareButton()->setTooltip(kit::localized(QStringLiteral("Sharing")), kit::RectEdge::MaxY);
    header()->shareButton()->setAccessibilityNames(kit::localized(QStringLiteral("Share")));
    setRollTooltip(*header()->queueButton(), viewModel()->isRolled().asObservable());
    setFavoriteTooltip(*header()->favoriteButton(), viewModel()->isFavorited().asObservable());
}

void CollectionViewController::setupBindings()
{
    AbstractGridViewController::setupBindings();
    CollectionCollectionViewHeader* head = header();
    // items() takes the source first and the cell's configurator second. configure is static, so
    // this callback keeps no pointer to the controller.
    items()(viewModel()->elements().asObservable())([](int, const std::shared_ptr<CollectionItemViewModel>& item,
                                                     RectangularImageGridComponent& cell) { configure(item, cell); })
        .disposed(disposeBag);

    placeholderView_ = makePlaceholder(*view(), EmptyViewPlaceholder::Mode::collection);
    viewModel()->isPlaceholderHidden()
        .drive(rx::Binder<bool>(placeholderView_.data(), [](EmptyViewPlaceholder& placeholder, bool hidden) {
            placeholder.setHidden(hidden);
        }))
        .disposed(disposeBag);
    // Adding to the Roll needs both a connection and at least one image, while the favourite
    // button below depends on the connection alone.
    viewModel()->isAddToRollAvailable().drive(enabled(head->queueButton())).disposed(disposeBag);
    rx::asDriver(viewModel()->reachable(), true).drive(enabled(head->favoriteButton())).disposed(disposeBag);
    // The header and the background take a plain ComponentModel. Empty values must be filtered out
    // before the map, which dereferences the optional.
    const auto models = viewModel()->attributes()
                            .asObservable()
                            .filter([](const std::optional<ComponentModel>& model) { return model.has_value(); })
                            .map([](const std::optional<ComponentModel>& model) { return *model; });
    models.subscribe(head->componentModel()).disposed(disposeBag);
    models.subscribe(backgroundComponentModel()).disposed(disposeBag);
    viewModel()->isRolled().drive(head->queueButton()->inRoll()).disposed(disposeBag);
    // The first state is only the starting point and must not open the popup. For false, true,
    // true, false the distinct states are removed, added, removed, and the popup gets added,
    // removed. The order matters: with skip before distinctUntilChanged, an opening false, false
    // would announce a removal that never happened.
    viewModel()->isRolled()
        .asObservable()
        .map([](bool rolled) {
            return rolled ? RollPopupViewModel::State::addedToRoll : RollPopupViewModel::State::removedFromRoll;
        })
        // Repeats go first: a change between full and partial membership is no change here.
        .distinctUntilChanged()
        .skip(1)
        .subscribe(popupViewModel_->state())
        .disposed(disposeBag);
    viewModel()->isFavorited().drive(head->favoriteState()).disposed(disposeBag);
    // Only the observer is captured, so the subscription does not hold the view model itself. The
    // view model leads this signal into showBackOnAppearance.
    rx().viewWillAppear()
        .subscribe([onscreen = viewModel()->onscreen()](rx::Unit) { onscreen.onNext(true); })
        .disposed(disposeBag);
    head->queueButton()->tap().subscribe(viewModel()->addToRoll()).disposed(disposeBag);
    head->favoriteButton()->tap().subscribe(viewModel()->toggleFavorite()).disposed(disposeBag);
    // The button follows whether a source is there at all, so a collection without a slug cannot
    // be shared.
    viewModel()->sharingSource()
        .asObservable()
        .map([](const std::shared_ptr<SharingSource>& source) { return source != nullptr; })
        .subscribe(enabled(head->shareButton()))
        .disposed(disposeBag);
    QPointer<TooltipButton> share(head->shareButton());
    // A tap takes the newest source that is not null; a tap before one has come gives nothing. The
    // button serves as the picker's anchor and is checked through a QPointer, as the widget may be
    // gone by then.
    head->shareButton()
        ->tap()
        .withLatestFrom(viewModel()->sharingSource().asObservable().filter(
                            [](const std::shared_ptr<SharingSource>& source) { return source != nullptr; }),
                        [](rx::Unit, const std::shared_ptr<SharingSource>& source) { return source; })
        .subscribe([share](const std::shared_ptr<SharingSource>& source) {
            if (share)
                source->showPicker(share);
        })
        .disposed(disposeBag);
}

// Binds one cell to its item. Everything goes into the cell's bag, so these subscriptions can end
// while the screen's own go on.
void CollectionViewController::configure(const std::shared_ptr<CollectionItemViewModel>& item, RectangularImageGridComponent& cell)
{
    rx::DisposeBag& bag = cell.disposeBag();
    // Each call to reachable() starts with the state at that moment, so a cell configured long
    // after the screen opened still begins with the right one.
    rx::asDriver(item->reachable(), true).drive(enabled(cell.queueButton())).disposed(bag);
    rx::asDriver(item->reachable(), true).drive(enabled(cell.favoriteButton())).disposed(bag);
    item->isFavorited().drive(cell.isFavorite()).disposed(bag);
    item->isRolled().drive(cell.inRoll()).disposed(bag);
    cell.setValue(item->attributes());
    cell.queueButton()->tap().subscribe(item->addToRoll()).disposed(bag);
    cell.favoriteButton()->tap().subscribe(item->toggleFavorite()).disposed(bag);
    // The item owns the source and the tap's callback holds it weakly. Both the source and the
    // button are checked at the press, so a late tap does nothing once either is gone.
    if (const auto& source = item->sharingSource()) {
        cell.shareButton()->setOn(true);
        QPointer<TooltipButton> button(cell.shareButton());
        std::weak_ptr<SharingSource> weak = source;
        cell.shareButton()
            ->tap()
            .subscribe([button, weak](rx::Unit) {
                auto target = weak.lock();
                if (button && target)
                    target->showPicker(button);
            })
            .disposed(bag);
    } else {
        // Both branches set the state, or a cell that showed a shareable image before would keep
        // its button on.
        cell.shareButton()->setOn(false);
    }
    cell.shareButton()->setTooltip(kit::localized(QStringLiteral("Sharing")), kit::RectEdge::MaxY);
    setRollTooltip(*cell.queueButton(), item->isRolled().asObservable());
    setFavoriteTooltip(*cell.favoriteButton(), item->isFavorited().asObservable());
    // The picture's own buttons say which picture they act on, unlike the collection's.
    const QString picture = item->attributes().title();
    cell.shareButton()->setAccessibilityNames(kit::localized(QStringLiteral("Share %1")).arg(picture));
    // The removing name comes first and the adding one second, in the same order as the tooltips.
    // The title is put in after the lookup, so a translation may place it anywhere: a picture
    // titled Dawn gives "Remove Dawn from the Roll".
    cell.queueButton()->setAccessibilityNames(kit::localized(QStringLiteral("Remove %1 from the Roll")).arg(picture),
                                              kit::localized(QStringLiteral("Add %1 to the Roll")).arg(picture));
    cell.favoriteButton()->setAccessibilityNames(kit::localized(QStringLiteral("Remove %1 from Favorites")).arg(picture),
                                                 kit::localized(QStringLiteral("Add %1 to Favorites")).arg(picture));
}

} // namespace velora
