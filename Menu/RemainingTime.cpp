#include "RemainingTime.h"

#include "kit/Localized.h"

#include <cmath>
#include <cstdint>

namespace velora {

namespace {

// A translation is used only when it keeps exactly one place for the number.
QString unitText(const QString& key, std::int64_t count)
{
    static const QString place = QStringLiteral("%li");
    QString format = kit::localized(key);
    if (format.count(place) != 1)
        format = key;
    return format.replace(place, QString::number(count));
}

} // namespace

QString remainingTimeText(double seconds)
{
    // Whole seconds below 2^53 are exact in a double and far inside the integer range.
    constexpr double largest = 9007199254740992.0;
    if (!std::isfinite(seconds) || seconds >= largest)
        return {};
    const std::int64_t s = seconds > 0 ? std::int64_t(std::ceil(seconds)) : 0;
    QString unit;
    if (s >= 86400)
        unit = unitText(QStringLiteral("%lid"), s / 86400);
    else if (s >= 3600)
        unit = unitText(QStringLiteral("%lih"), s / 3600);
    else if (s / 60 > 0)
        unit = unitText(QStringLiteral("%lim"), s / 60);
    else
        unit = unitText(QStringLiteral("%lis"), s);
    return unit + QLatin1Char(' ') + kit::localized(QStringLiteral("Remaining"));
}

} // namespace velora
