/*
 * Reshapes what the flow layout returns: items are grouped into rows, packed from the left and
 * moved together to the middle, and then supplementary views are fitted to the same block. The
 * frames are changed in place through pointers into the result, so that list must not grow
 * meanwhile.
 */
#include "AbstractGridViewLayout.h"

#include "RowGrouping.h"
#include "kit/CollectionView.h"
#include "kit/CollectionViewDelegate.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velora {

double AbstractGridViewLayout::widestFullRow() const
{
    kit::EdgeInsets inset = sectionInset();
    if (kit::CollectionView* view = collectionView(); view && view->delegate())
        if (auto answer = view->delegate()->insetForSectionAt(*view, const_cast<AbstractGridViewLayout&>(*this), 0))
            inset = *answer;
    const double item = itemSize().width();
    const double spacing = minimumInteritemSpacing();
    const double available = collectionViewContentSize().width() - inset.left - inset.right;
    // A row of n items has only n - 1 gaps, so one spacing is added to the available width before
    // dividing. With 1000 available, items of 180 and spacing 40, 1040 / 220 gives 4 columns and a
    // width of 840; with 700 it gives 3 and 620.
    const int columns = std::max(1, int(std::floor((available + spacing) / (item + spacing))));
    return columns * item + (columns - 1) * spacing + layoutOffset_;
}

std::vector<kit::LayoutAttributes> AbstractGridViewLayout::layoutAttributesForElements(const QRectF& rect) const
{
    // Only the top is clamped and the height stays, so a rectangle from -100 to 400 becomes 0 to
    // 500.
    const QRectF request(rect.x(), std::max(rect.y(), 0.0), rect.width(), rect.height());
    std::vector<kit::LayoutAttributes> all = FlowLayout::layoutAttributesForElements(request);

    std::vector<kit::LayoutAttributes*> items;
    std::vector<kit::LayoutAttributes*> supplementaries;
    for (kit::LayoutAttributes& attributes : all)
        (attributes.category == kit::LayoutAttributes::Category::Item ? items : supplementaries).push_back(&attributes);

    auto rows = groupLayoutAttributesByRow(items);
    // Where a full row is narrower than the minimum block, a block of the minimum would start left
    // of the view and cut its first column.
    double blockWidth = std::min(minimumBlockWidth, widestFullRow());
    if (!rows.empty()) {
        blockWidth = std::max(blockWidth, packRowsFromTheLeft(rows, minimumInteritemSpacing()) + layoutOffset_);
        const double leftInset = std::floor((collectionViewContentSize().width() - blockWidth) * 0.5);
        for (auto& row : rows)
            for (kit::LayoutAttributes* attributes : row)
                attributes->frame.translate(layoutOffset_ + leftInset, 0);
    }

    double leftEdge = defaultLeftEdge;
    if (!items.empty()) {
        leftEdge = std::numeric_limits<double>::max();
        for (const kit::LayoutAttributes* attributes : items)
            leftEdge = std::min(leftEdge, attributes->frame.left());
    }
    for (kit::LayoutAttributes* attributes : supplementaries) {
        // Items carry the layout offset in their frames; taking it off puts headers at the block's
        // edge.
        attributes->frame.moveLeft(leftEdge - layoutOffset_);
        attributes->frame.setWidth(blockWidth);
    }
    return all;
}

} // namespace velora
