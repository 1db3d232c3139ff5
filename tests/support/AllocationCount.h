#pragma once

#include <cstddef>

namespace velora::test {

// The bytes the calling thread asks of operator new while the count is alive: shows a copy made
// where none should be, without timing anything. Only executables that compile in
// AllocationCount.cpp (which replaces the global operator new) count.
class AllocationCount {
public:
    AllocationCount();
    ~AllocationCount();
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;

    std::size_t bytes() const { return bytes_; }

private:
    std::size_t bytes_ = 0;
    std::size_t* outer_;
};

} // namespace velora::test
