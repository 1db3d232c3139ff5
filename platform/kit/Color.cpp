/*
 * Builds colours from hex text or numbers, measures contrast, and derives label colours from the
 * application palette. Hex text is stripped to its digits and then takes the numeric route. The
 * picking functions compare contrast ratios, which in turn rest on relative luminance.
 */
#include "Color.h"

#include <QGuiApplication>
#include <QPalette>
#include <algorithm>
#include <cmath>

namespace velora::kit {

std::optional<QColor> colorFromHex(const QString& hex, double alpha)
{
    QString digits = hex.trimmed();
    if (digits.startsWith(QLatin1Char('#')))
        digits.remove(0, 1);
    else if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits.remove(0, 2);
    const bool hexDigits = std::all_of(digits.begin(), digits.end(), [](QChar c) {
        return c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'));
    });
    if (digits.size() != 6 || !hexDigits)
        return std::nullopt;
    return colorFromRgb(digits.toUInt(nullptr, 16), alpha);
}

QColor colorFromRgb(quint32 rgb, double alpha)
{
    QColor color(QRgb(rgb & 0xffffff));
    // Clamped because setAlphaF() expects 0 to 1: an alpha of 1.5 becomes 1.
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

double relativeLuminance(const QColor& color)
{
    // Undoes the sRGB gamma, since the weights below apply to linear light; they add up to 1,
    // which puts white at 1.
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // Lighter over darker, so argument order does not matter. White on black gives 1.05 / 0.05 =
    // 21; the 0.05 keeps the divisor above zero for black.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor contrastingColor(const QColor& background)
{
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    // The choice tips at a luminance near 0.18; a tie goes to white.
    return contrastRatio(black, background) > contrastRatio(white, background) ? black : white;
}

QColor readableColor(std::initializer_list<QColor> preferred, const QColor& background, double minimum)
{
    for (const QColor& colour : preferred)
        if (colour.alpha() > 0 && contrastRatio(colour, background) >= minimum)
            return colour;
    return contrastingColor(background);
}

namespace {
QColor role(QPalette::ColorRole role, double alpha = 1.0)
{
    QColor color = QGuiApplication::palette().color(role);
    // Scales the palette's own alpha instead of replacing it: 0.8 with a factor of 0.5 becomes
    // 0.4.
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}
} // namespace

QColor selectedMenuItemColor()
{
    return role(QPalette::Highlight);
}

QColor selectedMenuItemTextColor()
{
    return role(QPalette::HighlightedText);
}

QColor labelColor()
{
    return role(QPalette::WindowText, 0.85);
}

QColor secondaryLabelColor()
{
    return role(QPalette::WindowText, 0.5);
}

QColor tertiaryLabelColor()
{
    return role(QPalette::WindowText, 0.26);
}

} // namespace velora::kit
