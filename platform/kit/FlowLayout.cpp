/*
 * Arranges a collection view's items in lines that wrap across the scroll direction, section after
 * section. prepare() does the geometry: it walks the sections with a running position and stores
 * the header, item and footer frames of each. The query methods only read that stored result, so
 * they answer for the last prepare() and find nothing before it. Setters check their value, store
 * it and invalidate the layout; a delegate's answer takes precedence over the stored value for its
 * section or item.
 */
#include "FlowLayout.h"

#include "kit/CollectionView.h"
#include "kit/CollectionViewDelegate.h"
#include "kit/LayoutValues.h"

#include <algorithm>

namespace velora::kit {

namespace {

// Geometry is worked out along the scroll direction ("along") and across it, then turned
// into frames; the horizontal layout is the vertical one with the axes swapped.
struct Axes {
    bool vertical;
    // For a horizontal layout, across 5, along 40 and lengths 20 and 100 give a frame at (40, 5),
    // 100 wide and 20 high.
    QRectF frame(double across, double along, double acrossLength, double alongLength) const
    {
        return vertical ? QRectF(across, along, acrossLength, alongLength)
                        : QRectF(along, across, alongLength, acrossLength);
    }
    double across(const QSizeF& size) const { return vertical ? size.width() : size.height(); }
    double along(const QSizeF& size) const { return vertical ? size.height() : size.width(); }
};

// Labels a value for the checks, for example "header size of section 2", so that it can be traced
// to its section.
QString sectionText(const char* what, int section)
{
    return QStringLiteral("%1 of section %2").arg(QLatin1String(what)).arg(section);
}

} // namespace

FlowLayout::FlowLayout() = default;

void FlowLayout::setScrollDirection(ScrollDirection direction)
{
    direction_ = direction;
    invalidateLayout();
}

void FlowLayout::setItemSize(const QSizeF& size)
{
    itemSize_ = checkedSize(size, QStringLiteral("item size"));
    invalidateLayout();
}

void FlowLayout::setMinimumInteritemSpacing(double spacing)
{
    interitemSpacing_ = checkedLength(spacing, QStringLiteral("inter-item spacing"));
    invalidateLayout();
}

void FlowLayout::setMinimumLineSpacing(double spacing)
{
    lineSpacing_ = checkedLength(spacing, QStringLiteral("line spacing"));
    invalidateLayout();
}

void FlowLayout::setSectionInset(const EdgeInsets& inset)
{
    sectionInset_ = checkedInsets(inset, QStringLiteral("section inset"));
    invalidateLayout();
}

void FlowLayout::setHeaderReferenceSize(const QSizeF& size)
{
    headerSize_ = checkedSize(size, QStringLiteral("header size"));
    invalidateLayout();
}

void FlowLayout::setFooterReferenceSize(const QSizeF& size)
{
    footerSize_ = checkedSize(size, QStringLiteral("footer size"));
    invalidateLayout();
}

void FlowLayout::prepare()
{
    // Cleared before the view is looked up, so a layout without a view is left empty rather than
    // with old frames.
    sections_.clear();
    contentSize_ = {};
    CollectionView* view = collectionView();
    if (!view)
        return;
    const Axes axes{direction_ == ScrollDirection::Vertical};
    const double across = axes.across(QSizeF(view->size()));
    double along = 0;
    // Each section starts where the one before it ended; the final position is the content's
    // length.
    for (int section = 0; section < view->numberOfSections(); ++section)
        along = layOutSection(section, along, across);
    contentSize_ = axes.vertical ? QSizeF(across, along) : QSizeF(along, across);
}

// Lays out one section from the position `along` and returns the position after it. The collection
// view is dereferenced unchecked, so the caller must have made sure there is one, as prepare()
// does.
double FlowLayout::layOutSection(int section, double along, double across)
{
    CollectionView& view = *collectionView();
    CollectionViewDelegate* delegate = view.delegate();
    const Axes axes{direction_ == ScrollDirection::Vertical};
    // Puts one of the delegate's per-section questions, given as a member pointer. The layout's
    // own value serves when there is no delegate or it gives no answer.
    const auto ask = [&](auto question, auto fallback) {
        if (delegate)
            if (auto answer = (delegate->*question)(view, *this, section))
                return *answer;
        return fallback;
    };
    const QSizeF headerSize = checkedSize(ask(&CollectionViewDelegate::referenceSizeForHeaderInSection, headerSize_),
                                          sectionText("header size", section));
    const QSizeF footerSize = checkedSize(ask(&CollectionViewDelegate::referenceSizeForFooterInSection, footerSize_),
                                          sectionText("footer size", section));
    const EdgeInsets inset = checkedInsets(ask(&CollectionViewDelegate::insetForSectionAt, sectionInset_),
                                           sectionText("inset", section));
    const double interitem = checkedLength(ask(&CollectionViewDelegate::minimumInteritemSpacingForSectionAt,
                                               interitemSpacing_), sectionText("inter-item spacing", section));
    const double lineSpacing = checkedLength(ask(&CollectionViewDelegate::minimumLineSpacingForSectionAt, lineSpacing_),
                                             sectionText("line spacing", section));

    Section laid;
    const double sectionStart = along;
    // A header of zero length gets no attributes at all. Otherwise it spans the full width across,
    // outside the section inset, and its size in that direction is ignored.
    if (const double length = axes.along(headerSize); length > 0) {
        laid.header = LayoutAttributes::forSupplementaryView(elementKindSectionHeader, {section, 0},
                                                             axes.frame(0, along, across, length));
        along += length;
    }
    // The inset splits by axis: in a vertical layout left and right bound the lines, while top and
    // bottom add space before and after them. A horizontal layout swaps the pairs.
    const double lineStart = axes.vertical ? inset.left : inset.top;
    const double lineEnd = across - (axes.vertical ? inset.right : inset.bottom);
    const double available = lineEnd - lineStart;
    along += axes.vertical ? inset.top : inset.left;

    const int count = view.numberOfItems(section);
    laid.items.reserve(static_cast<size_t>(count));
    std::vector<QSizeF> line;
    bool firstLine = true;
    // Places the collected line and moves `along` past it. Line spacing goes in front of every
    // line but the first, so none is left over after the last.
    const auto flush = [&] {
        if (line.empty())
            return;
        if (!firstLine)
            along += lineSpacing;
        firstLine = false;
        double lineLength = 0;
        double used = 0;
        for (const QSizeF& size : line) {
            lineLength = std::max(lineLength, axes.along(size));
            used += axes.across(size);
        }
        // Leftover space is shared between the items, so the minimum spacing decides where lines
        // break but not the final gap. Three items of 80 in 300 leave 60, which makes two gaps of
        // 30. The last line is spread in the same way.
        const double gap = line.size() > 1 ? (available - used) / double(line.size() - 1) : 0;
        // An item alone on its line is centred: 80 in 300 starts 110 after the line's start.
        double position = line.size() > 1 ? lineStart : lineStart + (available - axes.across(line.front())) / 2;
        for (const QSizeF& size : line) {
            // The index is the number of items placed so far, which is right because lines are
            // flushed in item order.
            const int item = static_cast<int>(laid.items.size());
            laid.items.push_back(LayoutAttributes::forItem(
                {section, item},
                axes.frame(position, along + (lineLength - axes.along(size)) / 2, axes.across(size), axes.along(size))));
            position += axes.across(size) + gap;
        }
        along += lineLength;
        line.clear();
    };
    // Length of the open line counted with minimum spacing, unlike the sum of bare item lengths
    // inside flush().
    double used = 0;
    for (int item = 0; item < count; ++item) {
        QSizeF size = itemSize_;
        if (delegate)
            if (auto answer = delegate->sizeForItemAt(view, *this, {section, item}))
                size = checkedSize(*answer, QStringLiteral("size of item %1 of section %2").arg(item).arg(section));
        const double length = axes.across(size);
        // With 300 available, spacing 10 and items of 100, the count runs 100, 210, 320, so the
        // third item opens a new line. An empty line accepts any item, so one that is too long
        // still gets a line to itself.
        if (!line.empty() && used + interitem + length > available) {
            flush();
            used = 0;
        }
        used += (line.empty() ? 0 : interitem) + length;
        line.push_back(size);
    }
    // The loop flushes only when an item does not fit, so the last line is still open here. A
    // section without items adds nothing but its inset.
    flush();
    along += axes.vertical ? inset.bottom : inset.right;

    if (const double length = axes.along(footerSize); length > 0) {
        laid.footer = LayoutAttributes::forSupplementaryView(elementKindSectionFooter, {section, 0},
                                                             axes.frame(0, along, across, length));
        along += length;
    }
    // Covers header, insets, lines and footer, so that a query can pass over the whole section
    // with one test.
    laid.bounds = axes.frame(0, sectionStart, across, along - sectionStart);
    sections_.push_back(std::move(laid));
    return along;
}

std::vector<LayoutAttributes> FlowLayout::layoutAttributesForElements(const QRectF& rect) const
{
    std::vector<LayoutAttributes> found;
    for (const Section& section : sections_) {
        // An empty rectangle intersects nothing, so a section whose bounds are empty is not
        // skipped on that ground; its elements are tested one by one.
        if (!section.bounds.intersects(rect) && !section.bounds.isEmpty())
            continue;
        if (section.header && section.header->frame.intersects(rect))
            found.push_back(*section.header);
        for (const LayoutAttributes& item : section.items)
            if (item.frame.intersects(rect))
                found.push_back(item);
        if (section.footer && section.footer->frame.intersects(rect))
            found.push_back(*section.footer);
    }
    return found;
}

std::optional<LayoutAttributes> FlowLayout::layoutAttributesForItem(const IndexPath& indexPath) const
{
    // Indexes are checked against the stored sections, not the view's current counts, which may
    // have changed since prepare().
    if (indexPath.section < 0 || indexPath.section >= static_cast<int>(sections_.size()))
        return std::nullopt;
    const auto& items = sections_[static_cast<size_t>(indexPath.section)].items;
    if (indexPath.item < 0 || indexPath.item >= static_cast<int>(items.size()))
        return std::nullopt;
    return items[static_cast<size_t>(indexPath.item)];
}

std::optional<LayoutAttributes> FlowLayout::layoutAttributesForSupplementaryView(const QString& kind,
                                                                                 const IndexPath& indexPath) const
{
    if (indexPath.section < 0 || indexPath.section >= static_cast<int>(sections_.size()))
        return std::nullopt;
    const Section& section = sections_[static_cast<size_t>(indexPath.section)];
    // Empty when the header had no length. The path's item index is not looked at, as a section
    // has one header and one footer.
    if (kind == elementKindSectionHeader)
        return section.header;
    if (kind == elementKindSectionFooter)
        return section.footer;
    return std::nullopt;
}

bool FlowLayout::shouldInvalidateLayout(const QRectF& newBounds)
{
    // Scrolling moves only the origin and leaves the lines as they are, so just a change of size
    // counts. The size is remembered at once: asking again with the same bounds gives false, so
    // the caller must act on the first true.
    const bool changed = newBounds.size() != lastBoundsSize_;
    lastBoundsSize_ = newBounds.size();
    return changed;
}

} // namespace velora::kit
