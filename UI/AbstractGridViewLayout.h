#pragma once

#include "kit/CollectionView.h"
#include "kit/FlowLayout.h"

namespace velora {

// A flow layout whose rows are packed from the left at the minimum inter-item spacing and
// centred as one block at least 840 wide, or as wide as a full row where the view holds less;
// supplementary views span the block.
class AbstractGridViewLayout : public kit::FlowLayout {
public:
    static constexpr double minimumBlockWidth = 840;
    // Where the headers start when the rectangle holds no item.
    static constexpr double defaultLeftEdge = 50;

    // Shifts every item against the centred block; it also widens every row.
    double layoutOffset() const { return layoutOffset_; }
    void setLayoutOffset(double offset) { layoutOffset_ = offset; }

    std::vector<kit::LayoutAttributes> layoutAttributesForElements(const QRectF& rect) const override;

private:
    // A row of as many items as fit between the first section's insets, with the offset.
    double widestFullRow() const;

    double layoutOffset_ = 0;
};

} // namespace velora
