/*
 * Supplies the section of pictures now on show: cells from the view model's items, numbered when
 * there are several, and a header bound to the section's component model. The count and the cells
 * read the same list, so an index stays valid only while that list is unchanged.
 */
#include "RollSectionTopContent.h"

#include "rx/Rx.h"
#include "screens/roll/RollCollectionViewTopContentHeader.h"
#include "screens/roll/RollSectionViews.h"
#include "screens/roll/RollViewModelTopSection.h"

namespace velora {

RollSectionTopContent::RollSectionTopContent(QSizeF headerSize, double headerOffset,
                                             std::shared_ptr<RollViewModelTopSection> section)
    : headerSize_(headerSize), headerOffset_(headerOffset), section_(std::move(section))
{
}

int RollSectionTopContent::numberOfItems() const
{
    return int(section_->items().size());
}

std::shared_ptr<kit::CollectionViewItem> RollSectionTopContent::item(kit::CollectionView& collectionView,
                                                                     const kit::IndexPath& indexPath)
{
    const auto& items = section_->items();
    const auto& item = items.at(std::size_t(indexPath.item));
    // Positions count from 1: with three pictures, index 0 gets 1 and index 2 gets 3. A single
    // picture gets none, as there is nothing to tell it apart from.
    const std::optional<int> position = items.size() == 1 ? std::nullopt : std::optional<int>(indexPath.item + 1);
    return bindRollCell(collectionView, indexPath, item, position, true);
}

QWidget* RollSectionTopContent::supplementary(kit::CollectionView& collectionView, const QString& kind,
                                              const kit::IndexPath& indexPath)
{
    auto* view = dequeueRollHeader<RollCollectionViewTopContentHeader>(collectionView, kind,
                                                             QStringLiteral("RollCollectionViewTopContentHeader"), indexPath);
    // A fresh bag drops the bindings of the view's last use, so an earlier model no longer updates
    // it.
    rx::DisposeBag& bag = view->renewUseBag();
    section_->header()->componentModel().subscribe(view->componentModel()).disposed(bag);
    return view;
}

} // namespace velora
