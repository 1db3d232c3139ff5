#pragma once

#include "kit/EdgeInsets.h"
#include "kit/IndexPath.h"
#include "screens/explore/ExploreSectionStyle.h"
#include "screens/explore/ExploreViewModel.h"

#include <QString>
#include <memory>

class QWidget;

namespace velora {

namespace kit {
class CollectionView;
class CollectionViewItem;
} // namespace kit
class ExploreCollectionViewLayout;

// One section of the Explore tab: answers the collection view and the layout for it.
class ExploreSection {
public:
    virtual ~ExploreSection() = default;

    virtual const ExploreViewModel::SectionViewModel& viewModel() const = 0;
    virtual int numberOfItems() const = 0;
    virtual ExploreSectionStyle style() const = 0;
    virtual std::shared_ptr<kit::CollectionViewItem> itemForRepresentedObjectAt(kit::CollectionView& collectionView,
                                                                               const kit::IndexPath& indexPath) = 0;
    virtual QWidget* viewForSupplementaryElementOfKind(kit::CollectionView& collectionView, const QString& kind,
                                                       const kit::IndexPath& indexPath) = 0;
    // Opens the chosen entry; an index outside the entries is ignored.
    virtual void didSelectItemsAt(kit::CollectionView&, const kit::IndexPath& indexPath)
    {
        const auto& items = viewModel().items();
        if (indexPath.item >= 0 && std::size_t(indexPath.item) < items.size())
            items[std::size_t(indexPath.item)].didSelectItem();
    }
    // The centring margin the layout reports.
    virtual void sectionInsets(kit::CollectionView& collectionView, ExploreCollectionViewLayout& layout,
                               const kit::EdgeInsets& insets) = 0;
};

} // namespace velora
