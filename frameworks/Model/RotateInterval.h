#pragma once

#include <array>
#include <optional>

namespace velora {

// How long each set of desktop pictures stays; the raw value is the length in seconds.
// The cases are in menu order, shortest first.
class RotateInterval {
public:
    enum class Case { fifteenMinutes, thirtyMinutes, oneHour, sixHours, twelveHours, oneDay, oneWeek };

    constexpr RotateInterval(Case value) : value_(value) {}

    constexpr Case value() const { return value_; }
    double rawValue() const;

    // The case of exactly `seconds`, or none.
    static std::optional<RotateInterval> fromRawValue(double seconds);
    static const std::array<RotateInterval, 7>& allCases();
    static constexpr RotateInterval defaultValue() { return Case::oneHour; }

    constexpr bool operator==(const RotateInterval&) const = default;

private:
    Case value_;
};

} // namespace velora
