/*
 * Counts failures and turns the count into a moment before which no try should come. A try reports
 * through failed(), or is bracketed by begin() and end(). Both paths first drop stale failures;
 * wait() works out the same forgetting but changes nothing.
 */
#include "FailureThrottle.h"

#include "rx/Schedulers.h"

#include <algorithm>

namespace velora::catalogue {

namespace {

rx::TimePoint now()
{
    return rx::Schedulers::mainAsync()->now();
}

std::chrono::seconds wholeSeconds(rx::Duration left)
{
    return left > rx::Duration::zero() ? std::chrono::ceil<std::chrono::seconds>(left) : std::chrono::seconds(0);
}

} // namespace

std::chrono::seconds FailureThrottle::wait() const
{
    const rx::TimePoint at = now();
    const int failures = at - last_ > memory ? 0 : failures_;
    // The least a failure beyond the free ones would make it wait.
    if (underWay_ > 0 && failures + underWay_ > freeFailures_)
        return std::max(firstWait, wholeSeconds(until_ - at));
    return wholeSeconds(until_ - at);
}

void FailureThrottle::failed()
{
    const rx::TimePoint at = now();
    forgetOld(at);
    ++failures_;
    last_ = at;
    if (failures_ > freeFailures_) {
        // With three free failures the fourth gives 0 doublings and 1 s, the seventh 3 and 8 s,
        // the thirteenth 9 and 512 s, cut to 300. The bound of 16 keeps the shift from
        // overflowing.
        const int doublings = std::min(failures_ - freeFailures_ - 1, 16);
        until_ = at + std::min<std::chrono::seconds>(firstWait * (1 << doublings), longestWait);
    }
}

void FailureThrottle::begin()
{
    forgetOld(now());
    ++underWay_;
}

void FailureThrottle::end(bool failed)
{
    underWay_ = std::max(underWay_ - 1, 0);
    if (failed)
        this->failed();
}

void FailureThrottle::forgetOld(rx::TimePoint now)
{
    if (failures_ > 0 && now - last_ > memory) {
        failures_ = 0;
        until_ = {};
    }
}

} // namespace velora::catalogue
