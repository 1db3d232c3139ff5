#pragma once

#include <QColor>

namespace velora {

class FlatButton;

namespace rollColors {
inline const QColor text{0x30, 0x31, 0x33};
inline const QColor accent{0x00, 0x76, 0xFF};
inline const QColor flat{0x29, 0x2E, 0x33};
} // namespace rollColors

// A header's image button at rest: clear, dark image; accent fill and white image while pressed.
void setRestingColors(FlatButton& button);
// Flat in both states (true) or a filled accent button in both states (false).
void setAppearance(FlatButton& button, bool flat);

} // namespace velora
