/*
 * Maps each rotation interval to its length in seconds and back, using the enumerator's position
 * as the index into one table.
 */
#include "RotateInterval.h"

namespace velora {

namespace {
// Must stay in the order of Case: oneHour is the third enumerator, index 2, and so gives 3600.
constexpr std::array<double, 7> kSeconds{900, 1800, 3600, 21600, 43200, 86400, 604800};
} // namespace

double RotateInterval::rawValue() const
{
    return kSeconds[std::size_t(value_)];
}

std::optional<RotateInterval> RotateInterval::fromRawValue(double seconds)
{
    // Comparing doubles exactly works because these whole numbers have exact representations; 3601
    // matches none.
    for (RotateInterval interval : allCases())
        if (interval.rawValue() == seconds)
            return interval;
    return std::nullopt;
}

const std::array<RotateInterval, 7>& RotateInterval::allCases()
{
    static const std::array<RotateInterval, 7> cases{Case::fifteenMinutes, Case::thirtyMinutes, Case::oneHour,
                                                     Case::sixHours,       Case::twelveHours,   Case::oneDay,
                                                     Case::oneWeek};
    return cases;
}

} // namespace velora
