/*
 * Computes every frame of the Explore page in one pass and answers layout queries from the stored
 * result. prepare() asks the delegate for the style of each section, and the matching builder
 * places the items from a running vertical offset, which it then moves below its own section.
 * Centred blocks also report their side margin to the delegate during this pass. The query methods
 * only search the stored attributes, so they reflect the last completed pass.
 */
#include "ExploreCollectionViewLayout.h"

#include "kit/CollectionView.h"
#include "kit/CollectionViewDelegate.h"
#include "screens/explore/ExploreCollectionViewDelegateLayout.h"

#include <algorithm>
#include <cmath>

namespace velora {

namespace {

// Whole columns of `item` wide items with `spacing` between them in `available`; at least one,
// since a window narrower than one column (or not shown yet) has no width to divide.
int columns(double available, double item, double spacing)
{
    // n columns need n items but only n - 1 gaps, so one gap is added to the available width: (840
    // + 40) / (180 + 40) gives 4.
    return std::max(1, int(std::floor((available + spacing) / (item + spacing))));
}

int rows(int count, int columns)
{
    // Rounds up: 9 items in 4 columns take 3 rows, and no items take 0.
    return (count + columns - 1) / columns;
}

} // namespace

ExploreCollectionViewDelegateLayout* ExploreCollectionViewLayout::delegate() const
{
    // Null when there is no view or its delegate does not implement the Explore interface; callers
    // have to check.
    auto* view = collectionView();
    return view ? dynamic_cast<ExploreCollectionViewDelegateLayout*>(view->delegate()) : nullptr;
}

double ExploreCollectionViewLayout::width() const
{
    return collectionView() ? collectionView()->width() : 0;
}

void ExploreCollectionViewLayout::prepare()
{
    kit::CollectionViewLayout::prepare();
    calculateLayout();
}

void ExploreCollectionViewLayout::calculateLayout()
{
    auto* view = collectionView();
    auto* layoutDelegate = delegate();
    // Without a view or a suitable delegate the attributes of the previous pass stay in place.
    if (!view || !layoutDelegate)
        return;
    Context context;
    const int sections = view->numberOfSections();
    isContainGridLayout_ = false;
    // A separate pass ahead of the building, because a rectangular section has to know about a
    // grid section that comes after it too.
    for (int section = 0; section < sections; ++section)
        isContainGridLayout_ = layoutDelegate->styleForSectionAt(*view, *this, section) == ExploreSectionStyle::grid
            || isContainGridLayout_;
    std::vector<kit::LayoutAttributes> all;
    for (int section = 0; section < sections; ++section) {
        const ExploreSectionStyle style = layoutDelegate->styleForSectionAt(*view, *this, section);
        // The descriptor refers to the shared context, so a builder moves the offset for the
        // sections that follow. The definitions below copy the offset before that happens.
        const Descriptor descriptor{section, view->numberOfItems(section), context};
        std::vector<kit::LayoutAttributes> built;
        switch (style) {
        case ExploreSectionStyle::carousel:
            built = buildCarouselAttributes(descriptor);
            break;
        case ExploreSectionStyle::grid:
            built = buildBlockAttributes(descriptor, {gridInsets, context.offset, gridInterItemMargin, descriptor}, false);
            break;
        case ExploreSectionStyle::rectangular:
            built = buildBlockAttributes(descriptor,
                                         {rectangularInsets, context.offset, rectangularInterItemMargin, descriptor},
                                         isContainGridLayout_);
            break;
        }
        all.insert(all.end(), built.begin(), built.end());
    }
    // Stored only once all sections are built, so a delegate called during the pass still sees the
    // previous attributes.
    attributes_ = std::move(all);
}

std::vector<kit::LayoutAttributes> ExploreCollectionViewLayout::buildCarouselAttributes(const Descriptor& descriptor) const
{
    const double w = width();
    std::vector<kit::LayoutAttributes> result;
    for (int i = 0; i < descriptor.numberOfItems; ++i) {
        auto attributes = kit::LayoutAttributes::forItem({descriptor.section, i},
                                                         QRectF(i * w, descriptor.context.offset, w, carouselHeight));
        attributes.zIndex = i * (descriptor.section + 1);
        result.push_back(attributes);
    }
    // The first section starts at 40, so after a carousel the next one starts at 40 + 340 + 40 =
    // 420.
    descriptor.context.offset += carouselHeight + sectionInsets.bottom;
    return result;
}

std::vector<kit::LayoutAttributes> ExploreCollectionViewLayout::buildBlockAttributes(const Descriptor& descriptor,
                                                                                     const Definition& definition,
                                                                                     bool alignWithGrid)
{
    // Aligned with two columns or fewer the items would overlap or leave the block: centre it.
    const bool aligned = alignWithGrid && columns(width() - 160, itemSize.width(), gridInterItemMargin) >= 3;
    Result block = aligned ? buildRectangularGrid(definition) : buildGrid(definition);
    // The header spans the whole block, behind the item area as well, and shares index path item 0
    // with the first item.
    auto header = kit::LayoutAttributes::forSupplementaryView(kit::elementKindSectionHeader, {descriptor.section, 0}, block.frame);
    block.attributes.push_back(header);
    descriptor.context.offset += block.frame.height() + sectionInsets.bottom;
    // A member of a local is not moved implicitly on return; without std::move the vector would be
    // copied.
    return std::move(block.attributes);
}

ExploreCollectionViewLayout::Result ExploreCollectionViewLayout::buildGrid(const Definition& definition)
{
    const double W = width();
    const double G = gridInterItemMargin;
    const double item = itemSize.width();
    const auto& in = definition.insets;
    const double m = definition.interItemMargin;
    const int n = definition.descriptor.numberOfItems;
    const int s = definition.descriptor.section;
    // Columns are counted with the grid gap even for rectangular blocks, whose items are then set
    // 20 apart. At width 1000 a grid gets 840 / 4 columns and a margin of 80, while a rectangular
    // block gets 3 columns, a width of 640 and a margin of 180.
    const int k = columns(W - insets.left - insets.right - in.left - in.right, item, G);
    const int rowCount = rows(n, k);
    const double w = in.left + k * item + (k - 1) * m + in.right;
    const double c = (W - w) / 2;
    Result result;
    for (int i = 0; i < n; ++i) {
        auto attributes = kit::LayoutAttributes::forItem(
            {s, i}, QRectF(c + in.left + (i % k) * (item + m), definition.offset + in.top + (i / k) * (item + m), item, item));
        attributes.zIndex = (i + 1) * (s + 1);
        result.attributes.push_back(attributes);
    }
    // Only this builder reports a margin; aligned blocks and carousels do not.
    if (auto* layoutDelegate = delegate(); layoutDelegate && collectionView())
        layoutDelegate->sectionInsets(*collectionView(), *this, kit::EdgeInsets{0, c, 0, c});
    // Each row counts one gap below it, and the last gap is taken off again: 3 grid rows give 60 +
    // 3 * 220 - 40 = 680.
    result.frame = QRectF(c, definition.offset, w, in.top + rowCount * (item + m) - m + in.bottom);
    return result;
}

ExploreCollectionViewLayout::Result ExploreCollectionViewLayout::buildRectangularGrid(const Definition& definition) const
{
    const double W = width();
    const double G = gridInterItemMargin;
    const double item = itemSize.width();
    const auto& in = definition.insets;
    const double m = definition.interItemMargin;
    const int n = definition.descriptor.numberOfItems;
    const int s = definition.descriptor.section;
    const int k = columns(W - 160, item, G);
    const int rowCount = rows(n, k);
    // The same width as a grid block with this column count, so the outer edges of both line up.
    const double w = k * item + (k - 1) * G;
    const double c = (W - w) / 2;
    // Avoids dividing by zero for a single column.
    const double d = k > 1 ? k - 1 : 1;
    // Spreads the items between the side insets. At width 1000, w is 840 and the step is 180 +
    // (840 - 60 - 720) / 3 = 200, so items start at 110, 310, 510 and 710 and the last ends at
    // 890, 30 short of the block's edge. Rows keep the fixed step of item plus margin.
    const double across = item + (w - in.left - in.right - k * item) / d;
    Result result;
    for (int i = 0; i < n; ++i) {
        auto attributes = kit::LayoutAttributes::forItem(
            {s, i}, QRectF(c + in.left + (i % k) * across, definition.offset + in.top + (i / k) * (item + m), item, item));
        attributes.zIndex = (i + 1) * (s + 1);
        result.attributes.push_back(attributes);
    }
    result.frame = QRectF(c, definition.offset, w, in.top + rowCount * (item + m) - m + in.bottom);
    return result;
}

QSizeF ExploreCollectionViewLayout::collectionViewContentSize() const
{
    // The union of the zero rectangle and every frame.
    double left = 0, top = 0, right = 0, bottom = 0;
    for (const auto& attributes : attributes_) {
        // A block wider than the view has a negative left edge: a 180 wide block in a width of 100
        // spans -40 to 140, and the content is 180 wide.
        left = std::min(left, attributes.frame.left());
        top = std::min(top, attributes.frame.top());
        right = std::max(right, attributes.frame.right());
        bottom = std::max(bottom, attributes.frame.bottom());
    }
    return {right - left, bottom - top + insets.bottom};
}

std::vector<kit::LayoutAttributes> ExploreCollectionViewLayout::layoutAttributesForElements(const QRectF& rect) const
{
    std::vector<kit::LayoutAttributes> result;
    for (const auto& attributes : attributes_)
        if (attributes.frame.intersects(rect))
            result.push_back(attributes);
    return result;
}

std::optional<kit::LayoutAttributes> ExploreCollectionViewLayout::layoutAttributesForItem(const kit::IndexPath& indexPath) const
{
    // The category has to be compared too, since a header carries the same index path as its
    // section's first item.
    for (const auto& attributes : attributes_)
        if (attributes.category == kit::LayoutAttributes::Category::Item && attributes.indexPath == indexPath)
            return attributes;
    return std::nullopt;
}

std::optional<kit::LayoutAttributes> ExploreCollectionViewLayout::layoutAttributesForSupplementaryView(
    const QString& kind, const kit::IndexPath& indexPath) const
{
    for (const auto& attributes : attributes_)
        if (attributes.category == kit::LayoutAttributes::Category::Supplementary && attributes.representedElementKind == kind
            && attributes.indexPath == indexPath)
            return attributes;
    return std::nullopt;
}

bool ExploreCollectionViewLayout::shouldInvalidateLayout(const QRectF& newBounds)
{
    // Only the size counts, so scrolling does not trigger a new layout. Each call stores the
    // bounds, so asking twice with the same size gives false the second time.
    const bool changed = newBounds.width() != previousBounds_.width() || newBounds.height() != previousBounds_.height();
    previousBounds_ = newBounds;
    return changed;
}

} // namespace velora
