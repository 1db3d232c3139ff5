/*
 * Words the Roll's remaining time, playing time and change interval, taking the first and last
 * from the tray menu's own texts so both places read alike.
 */
#include "RollTexts.h"

#include "Menu/RemainingTime.h"
#include "Menu/RotateIntervalMenu.h"
#include "kit/Localized.h"

#include <cmath>
#include <cstdint>

namespace velora {

QString rollRemainingTimeText(double seconds)
{
    QString text = remainingTimeText(seconds);
    // The cut works only while the text ends in this same translated word; otherwise it is
    // returned as it came.
    const QString suffix = QLatin1Char(' ') + kit::localized(QStringLiteral("Remaining"));
    if (text.endsWith(suffix))
        text.chop(suffix.size());
    return text;
}

QString rollTotalTimeText(double seconds)
{
    // From 2^53 up a double skips whole numbers; the limit also keeps the cast below within 64
    // bits.
    constexpr double largest = 9007199254740992.0;
    if (!std::isfinite(seconds) || seconds >= largest)
        return {};
    const std::int64_t n = seconds > 0 ? std::int64_t(std::ceil(seconds)) : 0;
    auto count = [](std::int64_t value, const char* one, const char* many) {
        return value == 1 ? QStringLiteral("1") + QLatin1String(one) : QString::number(value) + QLatin1String(many);
    };
    QString amount;
    // Each division drops the rest: 59.2 seconds round up to 60 and give "1 minute", while 7199
    // give "1 hour".
    if (n >= 86400)
        amount = count(n / 86400, " day", " days");
    else if (n >= 3600)
        amount = count(n / 3600, " hour", " hours");
    else if (n >= 60)
        amount = count(n / 60, " minute", " minutes");
    else
        amount = count(n, " second", " seconds");
    return QStringLiteral("for ") + amount;
}

QString rollIntervalName(const RotateInterval& interval)
{
    for (const auto& entry : RotateIntervalMenu::entries())
        if (entry.interval == interval.rawValue())
            return entry.name;
    return QString();
}

} // namespace velora
