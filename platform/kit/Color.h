#pragma once

#include <QColor>
#include <QString>
#include <optional>

namespace velora::kit {

// A colour from 24-bit hex text ("#1a2b3c", "1a2b3c" or "0x1a2b3c") and an alpha in [0, 1];
// malformed text reads as absent.
std::optional<QColor> colorFromHex(const QString& hex, double alpha = 1.0);
// The same from a number 0xRRGGBB.
QColor colorFromRgb(quint32 rgb, double alpha = 1.0);

// Colours of the system's roles, from the application palette.
QColor selectedMenuItemColor();
QColor selectedMenuItemTextColor();
QColor labelColor();
QColor secondaryLabelColor();
QColor tertiaryLabelColor();

} // namespace velora::kit
