#include "Color.h"

#include <QGuiApplication>
#include <QPalette>
#include <algorithm>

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
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

namespace {
QColor role(QPalette::ColorRole role, double alpha = 1.0)
{
    QColor color = QGuiApplication::palette().color(role);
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
