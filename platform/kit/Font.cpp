/*
 * Builds the interface's fonts by family, pixel size and weight, with the bold variant going
 * through the same function.
 */
#include "Font.h"

#include <cmath>

namespace velora::kit {

namespace {
QFont::Weight qtWeight(FontWeight weight)
{
    switch (weight) {
    case FontWeight::UltraLight: return QFont::ExtraLight;
    case FontWeight::Thin: return QFont::Thin;
    case FontWeight::Light: return QFont::Light;
    case FontWeight::Regular: return QFont::Normal;
    case FontWeight::Medium: return QFont::Medium;
    case FontWeight::Semibold: return QFont::DemiBold;
    case FontWeight::Bold: return QFont::Bold;
    case FontWeight::Heavy: return QFont::ExtraBold;
    case FontWeight::Black: return QFont::Black;
    }
    // Reached only by a value outside the enumeration, which then counts as regular.
    return QFont::Normal;
}
} // namespace

QFont systemFont(double size, FontWeight weight)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    // Rounds to whole pixels, 12.5 to 13, and keeps at least 1, since Qt rejects a pixel size of
    // zero or less.
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setWeight(qtWeight(weight));
    return font;
}

QFont boldSystemFont(double size)
{
    return systemFont(size, FontWeight::Bold);
}

} // namespace velora::kit
