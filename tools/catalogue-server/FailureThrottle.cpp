/*
 * Keeps one record per user of its failures, its tries under way and the time until which it must
 * wait. wait() only reads and enforces nothing, so a caller asks it before a try, then reports
 * with failed(), or with begin() and end() around a slower one. failed() and begin() reach the
 * record through recordOf(), which drops lapsed failures; wait() judges the lapse for itself.
 */
#include "FailureThrottle.h"

#include "rx/Schedulers.h"

#include <algorithm>
#include <tuple>

namespace velora::catalogue {

namespace {

rx::TimePoint now()
{
    return rx::Schedulers::mainAsync()->now();
}

std::chrono::seconds wholeSeconds(rx::Duration left)
{
    // Rounded up, so that 200 ms left is told as 1 s and not as zero.
    return left > rx::Duration::zero() ? std::chrono::ceil<std::chrono::seconds>(left) : std::chrono::seconds(0);
}

} // namespace

std::chrono::seconds FailureThrottle::wait(uint user) const
{
    const auto found = records_.constFind(user);
    if (found == records_.cend())
        return std::chrono::seconds(0);
    const rx::TimePoint at = now();
    const int failures = at - found->last > memory ? 0 : found->failures;
    // The least a failure beyond the free ones would make it wait.
    if (found->underWay > 0 && failures + found->underWay > freeFailures_)
        return std::max(firstWait, wholeSeconds(found->until - at));
    return wholeSeconds(found->until - at);
}

void FailureThrottle::failed(uint user)
{
    const rx::TimePoint at = now();
    Record& record = recordOf(user, at);
    ++record.failures;
    record.last = at;
    if (record.failures > freeFailures_) {
        // With three free failures the fourth sets 1 s, the fifth 2 s and the twelfth 256 s; the
        // thirteenth is cut from 512 s to 300 s. The bound of 16 keeps the shift from overflowing.
        const int doublings = std::min(record.failures - freeFailures_ - 1, 16);
        record.until = at + std::min<std::chrono::seconds>(firstWait * (1 << doublings), longestWait);
    }
}

void FailureThrottle::begin(uint user)
{
    ++recordOf(user, now()).underWay;
}

void FailureThrottle::end(uint user, bool failed)
{
    // Pushed out meanwhile: nothing under way is remembered.
    if (const auto found = records_.find(user); found != records_.end() && found->underWay > 0)
        --found->underWay;
    if (failed)
        this->failed(user);
}

FailureThrottle::Record& FailureThrottle::recordOf(uint user, rx::TimePoint now)
{
    // Room is made before the insertion, so the new record cannot be the one pushed out.
    if (!records_.contains(user))
        makeRoom(now);
    Record& record = records_[user];
    if (record.failures > 0 && now - record.last > memory) {
        record.failures = 0;
        record.until = {};
    }
    return record;
}

void FailureThrottle::makeRoom(rx::TimePoint now)
{
    if (records_.size() < capacity)
        return;
    records_.removeIf([&](const auto& entry) {
        const Record& record = entry.value();
        return record.underWay == 0 && now - record.last > memory && now >= record.until;
    });
    // A user guessing much has many failures; a flood of others cannot push it out.
    while (records_.size() >= capacity) {
        const auto least = std::min_element(records_.cbegin(), records_.cend(), [](const Record& a, const Record& b) {
            return std::tie(a.underWay, a.failures, a.last) < std::tie(b.underWay, b.failures, b.last);
        });
        records_.erase(least);
    }
}

} // namespace velora::catalogue
