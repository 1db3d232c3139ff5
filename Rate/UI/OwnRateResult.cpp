/*
 * Converts raw integers to the rating enums, checking the range before the cast.
 */
#include "OwnRateResult.h"

namespace velora {

std::optional<OwnRateState> ownRateStateFromRaw(int raw)
{
    // The bound follows the highest enumerator and has to grow with the enum.
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return static_cast<OwnRateState>(raw);
}

std::optional<OwnRateResult> ownRateResultFromRaw(int raw)
{
    if (raw < 0 || raw > 4)
        return std::nullopt;
    return static_cast<OwnRateResult>(raw);
}

} // namespace velora
