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
    return left > rx::Duration::zero() ? std::chrono::ceil<std::chrono::seconds>(left) : std::chrono::seconds(0);
}

} // namespace

std::chrono::seconds FailureThrottle::wait(const QString& key) const
{
    const auto found = records_.constFind(key);
    if (found == records_.cend())
        return std::chrono::seconds(0);
    return wholeSeconds(found->until - now());
}

void FailureThrottle::failed(const QString& key)
{
    const rx::TimePoint at = now();
    if (!records_.contains(key))
        makeRoom(at);
    Record& record = records_[key];
    if (record.failures > 0 && at - record.last > memory)
        record = Record();
    ++record.failures;
    record.last = at;
    if (record.failures > freeFailures_) {
        const int doublings = std::min(record.failures - freeFailures_ - 1, 16);
        record.until = at + std::min<std::chrono::seconds>(firstWait * (1 << doublings), longestWait);
    }
}

void FailureThrottle::succeeded(const QString& key)
{
    records_.remove(key);
}

void FailureThrottle::makeRoom(rx::TimePoint now)
{
    if (records_.size() < capacity)
        return;
    records_.removeIf([&](const auto& entry) { return now - entry.value().last > memory && now >= entry.value().until; });
    // A key under attack has many failures; a flood of fresh keys cannot push it out.
    while (records_.size() >= capacity) {
        const auto least = std::min_element(records_.cbegin(), records_.cend(), [](const Record& a, const Record& b) {
            return std::tie(a.failures, a.last) < std::tie(b.failures, b.last);
        });
        records_.erase(least);
    }
}

std::chrono::seconds FailureRate::wait() const
{
    return wholeSeconds(full_ - (burst_ - 1) * interval_ - now());
}

void FailureRate::failed()
{
    full_ = std::max(full_, now()) + interval_;
}

} // namespace velora::catalogue
