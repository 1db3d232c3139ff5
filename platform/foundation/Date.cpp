/*
 * Converts a microsecond count to and from seconds, QDateTime and ISO text. QDateTime and the text
 * carry milliseconds, so 1234567 microseconds come back from either as 1234000.
 */
#include "Date.h"

#include <QTimeZone>
#include <chrono>
#include <cmath>

namespace velora {

Date Date::fromSeconds(double seconds)
{
    return Date(std::int64_t(std::llround(seconds * 1e6)));
}

Date Date::fromDateTime(const QDateTime& dateTime)
{
    return Date(dateTime.toMSecsSinceEpoch() * 1000);
}

Date Date::now()
{
    using namespace std::chrono;
    return Date(duration_cast<std::chrono::microseconds>(system_clock::now().time_since_epoch()).count());
}

QDateTime Date::toDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(us_ / 1000, QTimeZone::utc());
}

QString Date::toIsoString() const
{
    return toDateTime().toString(Qt::ISODateWithMs);
}

Date Date::fromIsoString(const QString& text, bool* ok)
{
    const auto dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (ok)
        *ok = dt.isValid();
    // Unreadable text gives the epoch, which is also a real date; only `ok` tells the two apart.
    return dt.isValid() ? fromDateTime(dt) : Date();
}

Date Date::addingSeconds(double seconds) const
{
    return Date(us_ + std::int64_t(std::llround(seconds * 1e6)));
}

} // namespace velora
