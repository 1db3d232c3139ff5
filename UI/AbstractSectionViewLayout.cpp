/*
 * Adds a body header to the grid layout's result, using the space that section 0's top inset
 * leaves free. Both overrides take its area from the same helper, so a lookup by index path and a
 * query by rectangle agree on its height. The rectangle query also aligns it with the other
 * headers.
 */
#include "AbstractSectionViewLayout.h"

#include "kit/CollectionView.h"
#include "kit/CollectionViewDelegate.h"

#include <algorithm>

namespace velora {

std::optional<QRectF> AbstractSectionViewLayout::bodyHeaderArea() const
{
    kit::CollectionView* view = collectionView();
    if (!view || view->numberOfSections() < 1 || !view->delegate())
        return std::nullopt;
    // The delegate takes a mutable layout, though this query is const.
    auto& layout = const_cast<AbstractSectionViewLayout&>(*this);
    const auto inset = view->delegate()->insetForSectionAt(*view, layout, 0);
    if (!inset)
        return std::nullopt;
    return QRectF(0, 0, view->width(), inset->top);
}

std::optional<kit::LayoutAttributes> AbstractSectionViewLayout::layoutAttributesForSupplementaryView(
    const QString& kind, const kit::IndexPath& indexPath) const
{
    if (kind != BodyHeaderSupplementaryViewKind)
        return AbstractGridViewLayout::layoutAttributesForSupplementaryView(kind, indexPath);
    const auto area = bodyHeaderArea();
    // There is a single body header, and it answers only to item 0 of section 0.
    if (!area || indexPath != kit::IndexPath{0, 0})
        return std::nullopt;
    return kit::LayoutAttributes::forSupplementaryView(BodyHeaderSupplementaryViewKind, indexPath, *area);
}

std::vector<kit::LayoutAttributes> AbstractSectionViewLayout::layoutAttributesForElements(const QRectF& rect) const
{
    const auto area = bodyHeaderArea();
    if (!area)
        return AbstractGridViewLayout::layoutAttributesForElements(rect);
    const QRectF request(rect.x(), std::max(rect.y(), 0.0), rect.width(), rect.height());
    // The body header is added only when the rectangle holds its whole area, not just a part.
    if (!request.contains(*area))
        return AbstractGridViewLayout::layoutAttributesForElements(rect);

    auto bodyHeader = kit::LayoutAttributes::forSupplementaryView(BodyHeaderSupplementaryViewKind, {0, 0}, *area);
    std::vector<kit::LayoutAttributes> all = AbstractGridViewLayout::layoutAttributesForElements(rect);
    const kit::LayoutAttributes* firstSupplementary = nullptr;
    for (kit::LayoutAttributes& attributes : all) {
        if (attributes.category != kit::LayoutAttributes::Category::Supplementary)
            continue;
        // A flow layout puts the header above the inset. With a 40 high header and an inset of
        // 240, items start at 280; moving the header from 0 to 240 makes it end right there.
        if (attributes.representedElementKind == kit::elementKindSectionHeader && attributes.indexPath.section == 0)
            attributes.frame.translate(0, area->height());
        if (!firstSupplementary)
            firstSupplementary = &attributes;
    }
    // The grid layout has already fitted this view to the block, so copying its edges lines the
    // body header up. Without one it keeps the full view width.
    if (firstSupplementary) {
        bodyHeader.frame.setWidth(firstSupplementary->frame.width());
        bodyHeader.frame.moveLeft(firstSupplementary->frame.left());
    }
    // Append last: growing the vector may invalidate firstSupplementary.
    all.push_back(bodyHeader);
    return all;
}

} // namespace velora
