#pragma once

namespace velora {

// With VELORA_MILESTONES set, prints "milestone <name> <seconds>" on standard error, the seconds
// read from the monotonic clock, so that a benchmark outside can tell where the start-up went.
// Without it, one check of a flag read once.
void milestone(const char* name);

} // namespace velora
