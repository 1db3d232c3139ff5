#include "dispatch/Clock.h"

#include <memory>
#include <mutex>

namespace velora::dispatch {

namespace {

using Source = std::function<Clock::time_point()>;

std::mutex sourceMutex;
std::shared_ptr<const Source> currentSource;

} // namespace

Clock::time_point Clock::now()
{
    std::shared_ptr<const Source> source;
    {
        std::lock_guard lock(sourceMutex);
        source = currentSource;
    }
    // Called outside the lock: a virtual source takes its scheduler's own lock.
    return source ? (*source)() : std::chrono::steady_clock::now();
}

void Clock::setSource(std::function<time_point()> source)
{
    auto next = source ? std::make_shared<const Source>(std::move(source)) : nullptr;
    std::lock_guard lock(sourceMutex);
    currentSource = std::move(next);
}

} // namespace velora::dispatch
