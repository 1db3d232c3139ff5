/*
 * Sorts layout attributes into rows by vertical overlap, then packs each row from the left.
 * Grouping takes the first remaining item, widens a band around it and removes what the band
 * touches, until nothing remains. Packing changes the frames through the pointers and needs
 * non-empty rows, which the grouping supplies.
 */
#include "RowGrouping.h"

#include <algorithm>
#include <limits>

namespace velora {

namespace {

bool overlaps(const QRectF& frame, const RowAttributes& band)
{
    // Strict comparisons: frames that only touch, such as 0 to 10 and 10 to 20, are separate rows.
    return frame.bottom() > band.y && frame.top() < band.y + band.height;
}

} // namespace

RowAttributes rowAttributesOfAttributesSameRowAs(const kit::LayoutAttributes& attributes,
                                                 const std::vector<kit::LayoutAttributes*>& list)
{
    RowAttributes band{attributes.frame.top(), attributes.frame.height()};
    // The band grows in list order: from 0 to 10, a frame at 8 to 20 extends it to 20, and a later
    // one at 18 to 30 extends it to 30.
    for (const kit::LayoutAttributes* other : list) {
        if (!overlaps(other->frame, band))
            continue;
        // Saved before `y` moves, since the bottom is derived from it.
        const double bottom = band.y + band.height;
        band.y = std::min(band.y, other->frame.top());
        band.height = std::max(bottom, other->frame.bottom()) - band.y;
    }
    return band;
}

std::vector<std::vector<kit::LayoutAttributes*>> groupLayoutAttributesByRow(
    const std::vector<kit::LayoutAttributes*>& attributes)
{
    std::vector<std::vector<kit::LayoutAttributes*>> rows;
    std::vector<kit::LayoutAttributes*> remaining = attributes;
    while (!remaining.empty()) {
        const RowAttributes band = rowAttributesOfAttributesSameRowAs(*remaining.front(), remaining);
        // The first item joins untested, so each pass shrinks the list even when a zero-height
        // frame overlaps nothing.
        std::vector<kit::LayoutAttributes*> row{remaining.front()};
        std::vector<kit::LayoutAttributes*> rest;
        for (auto it = remaining.begin() + 1; it != remaining.end(); ++it)
            (overlaps((*it)->frame, band) ? row : rest).push_back(*it);
        rows.push_back(std::move(row));
        remaining = std::move(rest);
    }
    return rows;
}

double packRowsFromTheLeft(std::vector<std::vector<kit::LayoutAttributes*>>& rows, double spacing)
{
    double widest = 0;
    for (auto& row : rows) {
        std::stable_sort(row.begin(), row.end(), [](const kit::LayoutAttributes* a, const kit::LayoutAttributes* b) {
            return a->frame.left() < b->frame.left();
        });
        row.front()->frame.moveLeft(0);
        for (std::size_t i = 1; i < row.size(); ++i)
            row[i]->frame.moveLeft(row[i - 1]->frame.right() + spacing);
        // Measured over the whole row, because with negative spacing the last item need not reach
        // furthest right. Widths 30 and 20 with spacing 5 give 55.
        double minX = std::numeric_limits<double>::max();
        double maxX = std::numeric_limits<double>::lowest();
        for (const kit::LayoutAttributes* attributes : row) {
            minX = std::min(minX, attributes->frame.left());
            maxX = std::max(maxX, attributes->frame.right());
        }
        widest = std::max(widest, maxX - minX);
    }
    return widest;
}

} // namespace velora
