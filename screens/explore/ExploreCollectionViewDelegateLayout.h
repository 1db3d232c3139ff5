#pragma once

#include "kit/EdgeInsets.h"
#include "screens/explore/ExploreSectionStyle.h"

namespace velora {

namespace kit {
class CollectionView;
}
class ExploreCollectionViewLayout;

// What the Explore layout asks the collection view's delegate.
class ExploreCollectionViewDelegateLayout {
public:
    virtual ~ExploreCollectionViewDelegateLayout() = default;

    virtual ExploreSectionStyle styleForSectionAt(kit::CollectionView& collectionView, ExploreCollectionViewLayout& layout,
                                                  int section) = 0;
    // The margin (0, c, 0, c) by which the last block was centred; no section is named.
    virtual void sectionInsets(kit::CollectionView& collectionView, ExploreCollectionViewLayout& layout,
                               const kit::EdgeInsets& insets) = 0;
};

} // namespace velora
