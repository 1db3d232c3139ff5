#pragma once

#include "dispatch/Clock.h"

#include <functional>
#include <string>

namespace velora::dispatch {

// A place to run work later; the rx queue schedulers wrap these.
class Queue {
public:
    virtual ~Queue() = default;
    virtual void async(std::function<void()> work) = 0;
    // Real time: the delay is measured by the steady clock, never by Clock.
    virtual void asyncAfter(Clock::duration delay, std::function<void()> work) = 0;
    virtual const std::string& label() const = 0;
};

} // namespace velora::dispatch
