/*
 * Builds layout attributes for items and for supplementary views. Whatever a factory does not set
 * keeps the struct's defaults, so both kinds start visible, opaque and at z-index 0, and an item's
 * kind text stays empty.
 */
#include "LayoutAttributes.h"

namespace velora::kit {

LayoutAttributes LayoutAttributes::forItem(const IndexPath& indexPath, const QRectF& frame)
{
    LayoutAttributes attributes;
    attributes.indexPath = indexPath;
    attributes.frame = frame;
    return attributes;
}

LayoutAttributes LayoutAttributes::forSupplementaryView(const QString& kind, const IndexPath& indexPath,
                                                        const QRectF& frame)
{
    LayoutAttributes attributes;
    attributes.indexPath = indexPath;
    attributes.frame = frame;
    attributes.category = Category::Supplementary;
    attributes.representedElementKind = kind;
    return attributes;
}

} // namespace velora::kit
