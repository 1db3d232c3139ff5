/*
 * Lets the flow layout choose the rows, then rewrites the x position of each item and leaves sizes
 * and y positions alone.
 */
#include "CollectionViewFlowLeftAlignmentLayout.h"

#include "kit/CollectionView.h"
#include "kit/LayoutAttributes.h"

namespace velora {

CollectionViewFlowLeftAlignmentLayout::CollectionViewFlowLeftAlignmentLayout()
{
    setSectionInset(kit::EdgeInsets{0, 20, 18, 20});
    setMinimumInteritemSpacing(6);
    setMinimumLineSpacing(6);
}

std::vector<kit::LayoutAttributes> CollectionViewFlowLeftAlignmentLayout::layoutAttributesForElements(const QRectF& rect) const
{
    auto attributes = kit::FlowLayout::layoutAttributesForElements(rect);
    alignLeft(attributes, sectionInset().left, minimumInteritemSpacing());
    return attributes;
}

void CollectionViewFlowLeftAlignmentLayout::alignLeft(std::vector<kit::LayoutAttributes>& attributes, double left,
                                                      double spacing)
{
    if (attributes.empty())
        return;
    // With left 20 and spacing 6, widths 50 and 40 land at x 20 and 76.
    double x = left;
    double rowY = attributes.front().frame.y();
    for (auto& each : attributes) {
        // A new y starts a new row, so the items of a row must follow one another in the list.
        if (each.frame.y() != rowY) {
            x = left;
            rowY = each.frame.y();
        }
        each.frame.moveLeft(x);
        x += each.frame.width() + spacing;
    }
}

} // namespace velora
