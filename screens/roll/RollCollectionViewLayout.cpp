/*
 * Turns the flow layout's result for a rectangle into centred rows with section headers hung from
 * their left edge. The base class supplies the frames, the items are packed row by row and shifted
 * together, and only then are the headers placed, because they take their start from the shifted
 * items. Header offsets and top insets come from the view's delegate.
 */
#include "RollCollectionViewLayout.h"

#include "UI/RowGrouping.h"
#include "kit/CollectionView.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velora {

std::vector<kit::LayoutAttributes> RollCollectionViewLayout::layoutAttributesForElements(const QRectF& rect) const
{
    kit::CollectionView* view = collectionView();
    if (!view)
        return {};
    // A rectangle starting above the content is moved down to 0 with its height kept: y -50 and
    // height 800 become 0 to 800.
    const QRectF request(rect.x(), std::max(rect.y(), 0.0), rect.width(), rect.height());
    std::vector<kit::LayoutAttributes> all = FlowLayout::layoutAttributesForElements(request);

    // Both lists point into `all`, so it must not grow or be reassigned from here on.
    std::vector<kit::LayoutAttributes*> items;
    std::vector<kit::LayoutAttributes*> headers;
    for (kit::LayoutAttributes& attributes : all)
        (attributes.category == kit::LayoutAttributes::Category::Item ? items : headers).push_back(&attributes);

    auto rows = groupLayoutAttributesByRow(items);
    // A window narrower than the block's least width gets one as wide as its rows may be, so
    // that the headers hanging left of the rows stay inside the view.
    const double contentWidth = collectionViewContentSize().width();
    // At a content width of 1200 this gives 840; at 900 it gives 900 - 160 = 740. The next line
    // widens the block if the packed rows need more.
    double blockWidth = std::min(minimumBlockWidth, contentWidth - 2 * defaultLeftEdge);
    blockWidth = std::max(blockWidth, packRowsFromTheLeft(rows, minimumInteritemSpacing()));
    if (!rows.empty()) {
        // Rounding down keeps the shift whole: (1200 - 840) / 2 = 180. One shift for all rows
        // keeps their left edges aligned.
        const double shift = std::floor((contentWidth - blockWidth) * 0.5);
        for (auto& row : rows)
            for (kit::LayoutAttributes* attributes : row)
                attributes->frame.translate(shift, 0);
    }

    // Without this delegate the items stay packed and centred, while the headers keep the flow
    // layout's frames.
    auto* delegate = dynamic_cast<RollCollectionViewDelegateFlowLayout*>(view->delegate());
    if (!delegate)
        return all;
    // The delegate calls take a non-const layout, though this method is const.
    auto& self = const_cast<RollCollectionViewLayout&>(*this);
    std::vector<double> offsets;
    for (const kit::LayoutAttributes* header : headers)
        offsets.push_back(delegate->headerOffsetForSectionAt(*view, self, header->indexPath.section));
    std::vector<double> tops;
    for (const kit::LayoutAttributes* header : headers) {
        const auto insets = delegate->insetForSectionAt(*view, self, header->indexPath.section);
        tops.push_back(insets ? insets->top : sectionInset().top);
    }

    double leftEdge = defaultLeftEdge;
    // The smallest left edge among the shifted items, so it must be read after the shift above.
    if (!items.empty()) {
        leftEdge = std::numeric_limits<double>::max();
        for (const auto& row : rows)
            for (const kit::LayoutAttributes* attributes : row)
                leftEdge = std::min(leftEdge, attributes->frame.left());
    }
    // With a left edge of 180, an offset of -60 and a block of 840, a header starts at 120 and is
    // 900 wide, so its right edge stays at 1020.
    for (std::size_t i = 0; i < headers.size(); ++i) {
        QRectF& frame = headers[i]->frame;
        frame.moveLeft(leftEdge + offsets[i]);
        frame.translate(0, tops[i]);
        frame.setWidth(blockWidth - offsets[i]);
    }
    return all;
}

} // namespace velora
