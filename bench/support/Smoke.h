#pragma once

#include <cstdlib>

namespace velora::bench {

// Set by the tests' smoke pass: each benchmark runs only as long as it takes to show that it
// still runs to the end. Its figures then mean nothing.
inline bool smoke()
{
    return std::getenv("VELORA_BENCH_SMOKE") != nullptr;
}

// A benchmark's fixed iteration count, or a single iteration in the smoke pass.
inline int iterations(int count)
{
    return smoke() ? 1 : count;
}

} // namespace velora::bench
