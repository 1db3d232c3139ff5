/*
 * Prints a named moment with its monotonic time when an environment variable asks for it.
 */
#include "Milestone.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace velora {

void milestone(const char* name)
{
    static const bool wanted = std::getenv("VELORA_MILESTONES") != nullptr;
    if (!wanted)
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Nanoseconds are zero-padded: 5 s and 42 ns print as 5.000000042.
    std::fprintf(stderr, "milestone %s %ld.%09ld\n", name, static_cast<long>(now.tv_sec), now.tv_nsec);
}

} // namespace velora
