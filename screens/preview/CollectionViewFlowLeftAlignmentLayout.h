#pragma once

#include "kit/CollectionView.h"
#include "kit/FlowLayout.h"

namespace velora {

// Breaks lines as the flow layout does, then packs each line against the left inset with the
// minimum item spacing between its items.
class CollectionViewFlowLeftAlignmentLayout : public kit::FlowLayout {
public:
    CollectionViewFlowLeftAlignmentLayout();

    std::vector<kit::LayoutAttributes> layoutAttributesForElements(const QRectF& rect) const override;

    // The packing alone: a row is the run of attributes with one y origin, compared exactly.
    static void alignLeft(std::vector<kit::LayoutAttributes>& attributes, double left, double spacing);
};

} // namespace velora
