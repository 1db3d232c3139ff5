#pragma once

#include "kit/CollectionViewDelegate.h"

namespace velora {

// The questions a Roll layout asks of its collection view's delegate besides the flow ones.
class RollCollectionViewDelegateFlowLayout : public kit::CollectionViewDelegate {
public:
    // How far the section's header starts from the left edge of the items' block; negative
    // values make it stick out to the left.
    virtual double headerOffsetForSectionAt(kit::CollectionView& collectionView, kit::CollectionViewLayout& layout,
                                            int section) = 0;
};

} // namespace velora
