/*
 * Defaults for a layout that needs no preparation, offers no supplementary views and stays valid
 * through scrolls and resizes.
 */
#include "CollectionViewLayout.h"

#include "kit/CollectionView.h"

namespace velora::kit {

CollectionViewLayout::~CollectionViewLayout() = default;

void CollectionViewLayout::prepare() {}

std::optional<LayoutAttributes> CollectionViewLayout::layoutAttributesForSupplementaryView(const QString&,
                                                                                           const IndexPath&) const
{
    return std::nullopt;
}

bool CollectionViewLayout::shouldInvalidateLayout(const QRectF&)
{
    return false;
}

void CollectionViewLayout::invalidateLayout()
{
    // The QPointer clears itself when the collection view is destroyed, so a layout that outlives
    // it can still be invalidated, to no effect.
    if (collectionView_)
        collectionView_->layoutInvalidated();
}

} // namespace velora::kit
