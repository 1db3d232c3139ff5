#pragma once

#include <QColor>
#include <algorithm>
#include <cmath>

namespace velora::test {

// The contrast ratio of two opaque colours as accessibility guidelines define it: from 1 (the same
// lightness) to 21 (black on white). Text wants at least 4.5, large text and symbols 3.
inline double contrastRatio(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& colour) {
        const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace velora::test
