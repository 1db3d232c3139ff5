#pragma once

#include <QColor>
#include <QString>
#include <initializer_list>
#include <optional>

namespace velora::kit {

// A colour from 24-bit hex text ("#1a2b3c", "1a2b3c" or "0x1a2b3c") and an alpha in [0, 1];
// malformed text reads as absent.
std::optional<QColor> colorFromHex(const QString& hex, double alpha = 1.0);
// The same from a number 0xRRGGBB.
QColor colorFromRgb(quint32 rgb, double alpha = 1.0);

// The relative luminance of a colour's red, green and blue as accessibility guidelines define it:
// 0 for black to 1 for white.
double relativeLuminance(const QColor& color);
// The contrast ratio of two opaque colours: from 1 (the same lightness) to 21 (black on white).
// Text wants at least 4.5, large text and symbols 3.
double contrastRatio(const QColor& a, const QColor& b);
// Black or white, whichever contrasts more with `background`: at least 4.58:1 whatever it is.
QColor contrastingColor(const QColor& background);
// The first of `preferred` that reaches `minimum` against `background`, else contrastingColor().
// Clear colours are passed over.
QColor readableColor(std::initializer_list<QColor> preferred, const QColor& background, double minimum);

// Colours of the system's roles, from the application palette.
QColor selectedMenuItemColor();
QColor selectedMenuItemTextColor();
QColor labelColor();
QColor secondaryLabelColor();
QColor tertiaryLabelColor();

} // namespace velora::kit
