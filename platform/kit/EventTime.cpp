/*
 * Reads the steady clock as fractional seconds, unaffected by wall-clock changes.
 */
#include "EventTime.h"

#include <chrono>

namespace velora::kit {

double eventTimeNow()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace velora::kit
