/*
 * Supplies the section of waiting pictures: cells from the view model's items, and a header whose
 * button switches the player mode. Counts and insets are read from the view model at each call, so
 * they follow its current items. The header's bindings go into the view's use bag.
 */
#include "RollSectionMainContent.h"

#include "UI/FlatButton.h"
#include "rx/Rx.h"
#include "screens/roll/RollCollectionViewMainContentHeader.h"
#include "screens/roll/RollSectionViews.h"
#include "screens/roll/RollViewModelMainSection.h"

namespace velora {

RollSectionMainContent::RollSectionMainContent(QSizeF headerSize, double headerOffset,
                                               std::shared_ptr<RollViewModelMainSection> section)
    : headerSize_(headerSize), headerOffset_(headerOffset), section_(std::move(section))
{
}

kit::EdgeInsets RollSectionMainContent::insets() const
{
    // The bottom inset is 80 with pictures and 0 without, so an empty section adds no gap before
    // the next one.
    return {20, 80, section_->items().empty() ? 0.0 : 80.0, 80};
}

int RollSectionMainContent::numberOfItems() const
{
    return int(section_->items().size());
}

std::shared_ptr<kit::CollectionViewItem> RollSectionMainContent::item(kit::CollectionView& collectionView,
                                                                      const kit::IndexPath& indexPath)
{
    // Cells here carry no position number, hence nullopt; the top section passes one when it has
    // several pictures.
    return bindRollCell(collectionView, indexPath, section_->items().at(std::size_t(indexPath.item)), std::nullopt, false);
}

QWidget* RollSectionMainContent::supplementary(kit::CollectionView& collectionView, const QString& kind,
                                               const kit::IndexPath& indexPath)
{
    auto* view = dequeueRollHeader<RollCollectionViewMainContentHeader>(collectionView, kind,
                                                              QStringLiteral("RollCollectionViewMainContentHeader"), indexPath);
    // Has to come before the bindings below, so that those of the view's earlier use end.
    rx::DisposeBag& bag = view->renewUseBag();
    const auto playerModeOn = section_->playerModeOn();
    // Each tap writes the opposite of the mode's latest value: true becomes false, and the next
    // tap makes it true again. A tap before the mode has a value does nothing.
    view->shuffleButton()
        ->tap()
        .withLatestFrom(playerModeOn.asObservable())
        .subscribe([sink = playerModeOn.asObserver()](bool ordered) { sink.onNext(!ordered); })
        .disposed(bag);
    section_->header()->componentModel().subscribe(view->componentModel()).disposed(bag);
    // The button follows the mode itself and not the taps, so a change made elsewhere shows as
    // well.
    playerModeOn.asObservable().subscribe(view->shuffleButtonAppearance()).disposed(bag);
    return view;
}

} // namespace velora
