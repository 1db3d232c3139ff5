#include "AbstractSectionViewLayout.h"

#include "kit/CollectionView.h"
#include "kit/CollectionViewDelegate.h"

#include <algorithm>

namespace velora {

std::vector<kit::LayoutAttributes> AbstractSectionViewLayout::layoutAttributesForElements(const QRectF& rect) const
{
    kit::CollectionView* view = collectionView();
    if (!view || view->numberOfSections() < 1 || !view->delegate())
        return AbstractGridViewLayout::layoutAttributesForElements(rect);
    auto& layout = const_cast<AbstractSectionViewLayout&>(*this);
    const auto inset = view->delegate()->insetForSectionAt(*view, layout, 0);
    if (!inset)
        return AbstractGridViewLayout::layoutAttributesForElements(rect);

    const double top = inset->top;
    const QRectF area(0, 0, view->width(), top);
    const QRectF request(rect.x(), std::max(rect.y(), 0.0), rect.width(), rect.height());
    if (!request.contains(area))
        return AbstractGridViewLayout::layoutAttributesForElements(rect);

    auto bodyHeader = kit::LayoutAttributes::forSupplementaryView(BodyHeaderSupplementaryViewKind, {0, 0}, area);
    std::vector<kit::LayoutAttributes> all = AbstractGridViewLayout::layoutAttributesForElements(rect);
    const kit::LayoutAttributes* firstSupplementary = nullptr;
    for (kit::LayoutAttributes& attributes : all) {
        if (attributes.category != kit::LayoutAttributes::Category::Supplementary)
            continue;
        if (attributes.representedElementKind == kit::elementKindSectionHeader && attributes.indexPath.section == 0)
            attributes.frame.translate(0, area.height());
        if (!firstSupplementary)
            firstSupplementary = &attributes;
    }
    if (firstSupplementary) {
        bodyHeader.frame.setWidth(firstSupplementary->frame.width());
        bodyHeader.frame.moveLeft(firstSupplementary->frame.left());
    }
    all.push_back(bodyHeader);
    return all;
}

} // namespace velora
