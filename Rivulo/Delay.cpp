/*
 * Turns fractional seconds into whole scheduler ticks, so 1.5 becomes 1500 millisecond-sized
 * ticks.
 */
#include "Delay.h"

#include <chrono>

namespace velora {

rx::Duration durationOfSeconds(double seconds)
{
    return std::chrono::round<rx::Duration>(std::chrono::duration<double>(seconds));
}

} // namespace velora
