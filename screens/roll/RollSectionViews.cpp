/*
 * Builds the header views and picture cells of a collection view and ties the cells to their item
 * models. Model data, favourite state and download state flow from the item to the cell, while
 * button taps flow back into the item's observers. All these bindings live in the cell's own bag,
 * so binding a cell again starts by replacing that bag. A view or cell that is missing or of the
 * wrong type ends in fatal.
 */
#include "RollSectionViews.h"

#include "Compendo/RollGridComponent.h"
#include "account/SharingSource.h"
#include "foundation/Fatal.h"
#include "rx/Rx.h"
#include "screens/roll/RollViewModelItem.h"

namespace velora {

QWidget* dequeueRollHeader(kit::CollectionView& collectionView, const QString& kind, const QString& identifier,
                           const kit::IndexPath& indexPath, const QMetaObject& expected)
{
    QWidget* view = collectionView.makeSupplementaryView(kind, identifier, indexPath);
    // The null test must come first. This check is also what makes the static_cast in the template
    // overload valid; subclasses of the expected type pass too.
    if (!view || !view->metaObject()->inherits(&expected))
        fatal(QStringLiteral("Unexpected header view for ") + identifier);
    return view;
}

void forwardTaps(const rx::Observable<rx::Unit>& taps, const rx::AnyObserver<rx::Unit>& input, rx::DisposeBag& bag)
{
    // The observer is captured by value, so the binding does not depend on the caller's reference.
    taps.subscribe([input](const rx::Unit&) { input.onNext({}); }).disposed(bag);
}

std::shared_ptr<kit::CollectionViewItem> bindRollCell(kit::CollectionView& collectionView, const kit::IndexPath& indexPath,
                                                      const std::shared_ptr<RollViewModelItem>& item,
                                                      std::optional<int> position, bool isSlot)
{
    auto cell = collectionView.makeItem<RollGridComponent>(QStringLiteral("RollGridComponent"), indexPath);
    if (!cell)
        fatal(QStringLiteral("Unexpected cell for RollGridComponent"));
    // Dropping the old bag ends the bindings of the picture shown before; without this a reused
    // cell would still send its taps to that item.
    cell->disposeBag() = rx::DisposeBag();
    rx::DisposeBag& bag = cell->disposeBag();
    cell->position().onNext(position);
    // Nothing else sets the state outside a desktop slot, so a loading state left from an earlier
    // use is cleared here.
    if (!isSlot)
        cell->state().onNext(RollGridComponent::State::normal);
    item->componentModel()
        .subscribe(rx::Binder<ComponentModel>(cell.get(), [](RollGridComponent& target, const ComponentModel& model) {
            target.setValue(model);
        }))
        .disposed(bag);
    forwardTaps(cell->deleteButton()->tap(), item->removed(), bag);
    item->favoriting().drive(cell->isFavorite()).disposed(bag);
    item->isAddToFavoriteAvailable()
        .subscribe(rx::Binder<bool>(cell->favoriteButton(), [](FlatButton& button, bool enabled) { button.setEnabled(enabled); }))
        .disposed(bag);
    forwardTaps(cell->favoriteButton()->tap(), item->favorited(), bag);
    forwardTaps(cell->openButton()->tap(), item->opened(), bag);
    // Availability is decided once, at binding. The tap handler holds the source weakly and locks
    // it again, so a tap after the source or the button has gone does nothing.
    if (const std::weak_ptr<SharingSource> source = item->sharingSource(); !source.expired()) {
        cell->setShareAvailable(true);
        cell->shareButton()
            ->tap()
            .subscribe([button = QPointer<FlatButton>(cell->shareButton()), source](const rx::Unit&) {
                const auto sharing = source.lock();
                if (button && sharing)
                    sharing->showPicker(button);
            })
            .disposed(bag);
    } else {
        cell->setShareAvailable(false);
    }
    if (isSlot)
        item->paperState()
            .asObservable()
            .map([](PaperState state) {
                return state == PaperState::inProgress ? RollGridComponent::State::loading : RollGridComponent::State::normal;
            })
            .subscribe(cell->state())
            .disposed(bag);
    return cell;
}

} // namespace velora
