#include "AllocationCount.h"

#include <cstdlib>
#include <new>

namespace {

// Trivially initialised, so reading it in operator new needs no initialisation of its own.
thread_local std::size_t* counted = nullptr;

} // namespace

namespace velora::test {

AllocationCount::AllocationCount() : outer_(counted)
{
    counted = &bytes_;
}

AllocationCount::~AllocationCount()
{
    counted = outer_;
}

} // namespace velora::test

// The library's array and nothrow forms call this one, and its deletes free what malloc gave.
void* operator new(std::size_t size)
{
    if (counted)
        *counted += size;
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}
