#pragma once

#include "kit/LayoutAttributes.h"

#include <vector>

namespace velora {

// The vertical band of one row of items: its top and height.
struct RowAttributes {
    double y = 0;
    double height = 0;
};

// The band of `attributes` widened, in list order, by every element of `list` that overlaps it
// strictly (touching edges do not count). The band only grows.
RowAttributes rowAttributesOfAttributesSameRowAs(const kit::LayoutAttributes& attributes,
                                                 const std::vector<kit::LayoutAttributes*>& list);

// Rows in the order of their first items, each in list order. The first remaining item always
// starts and belongs to its row, so an item of zero height still gets one.
std::vector<std::vector<kit::LayoutAttributes*>> groupLayoutAttributesByRow(
    const std::vector<kit::LayoutAttributes*>& attributes);

// Lines each row's items up from x = 0, left to right, `spacing` apart; the width of the widest
// row, 0 without rows.
double packRowsFromTheLeft(std::vector<std::vector<kit::LayoutAttributes*>>& rows, double spacing);

} // namespace velora
