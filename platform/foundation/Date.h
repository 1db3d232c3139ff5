#pragma once

#include <QDateTime>
#include <compare>
#include <cstdint>

namespace velora {

// A UTC time point with microsecond resolution; the Roll orders pictures by stamps taken in
// quick succession, which QDateTime's milliseconds would collapse.
class Date {
public:
    constexpr Date() = default;
    static constexpr Date fromMicroseconds(std::int64_t us) { return Date(us); }
    static Date fromSeconds(double seconds);
    static Date fromDateTime(const QDateTime& dateTime);
    static Date now();
    // The earliest representable date, like the platform's distant past (year 1 CE).
    static constexpr Date distantPast() { return Date(-62135596800LL * 1000000LL); }
    static constexpr Date distantFuture() { return Date(64092211200LL * 1000000LL); }

    constexpr std::int64_t microseconds() const { return us_; }
    double secondsSinceEpoch() const { return double(us_) / 1e6; }
    QDateTime toDateTime() const;
    QString toIsoString() const;
    static Date fromIsoString(const QString& text, bool* ok = nullptr);

    constexpr Date addingMicroseconds(std::int64_t us) const { return Date(us_ + us); }
    Date addingSeconds(double seconds) const;
    // Seconds from `other` to this date.
    double timeIntervalSince(const Date& other) const { return double(us_ - other.us_) / 1e6; }

    constexpr auto operator<=>(const Date&) const = default;

private:
    constexpr explicit Date(std::int64_t us) : us_(us) {}
    std::int64_t us_ = 0;
};

} // namespace velora
