#pragma once

#include "kit/CollectionView.h"
#include "kit/FlowLayout.h"
#include "screens/roll/RollCollectionViewDelegateFlowLayout.h"

namespace velora {

// A vertical flow layout whose rows are packed from the left at the minimum inter-item spacing
// and centred together as one block at least 840 wide (in a view too narrow for that, as wide as
// the view less the rows' margins). Headers start at the block's left edge
// plus their section's offset, span the rest of the block, and sit above their section's top
// inset rather than below it.
class RollCollectionViewLayout : public kit::FlowLayout {
public:
    static constexpr double minimumBlockWidth = 840;
    // Where headers start when no item is in the rectangle.
    static constexpr double defaultLeftEdge = 80;

    std::vector<kit::LayoutAttributes> layoutAttributesForElements(const QRectF& rect) const override;
};

} // namespace velora
