/*
 * Turns the three observer callbacks into events and appends each one, with the clock's reading,
 * to a single list. One mutex guards that list for writers and readers.
 */
#pragma once

#include "rx/Observer.h"
#include "rx/Recorded.h"

#include <functional>
#include <mutex>
#include <vector>

namespace velora::rx {

// Records every event with the virtual time it arrived at.
template<class T>
class TestableObserver final : public Observer<T> {
public:
    explicit TestableObserver(std::function<Duration()> clock) : clock_(std::move(clock)) {}

    void onNext(const T& value) override { record(Event<T>::next(value)); }
    void onError(std::exception_ptr error) override { record(Event<T>::error(std::move(error))); }
    void onCompleted() override { record(Event<T>::completed()); }

    std::vector<Recorded<Event<T>>> events() const
    {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    void record(Event<T> event)
    {
        std::lock_guard lock(mutex_);
        // The clock is read under the lock, so stamps are taken in list order. It must not call
        // back into this observer, because the mutex is not recursive.
        events_.push_back({clock_(), std::move(event)});
    }

    std::function<Duration()> clock_;
    mutable std::mutex mutex_;
    std::vector<Recorded<Event<T>>> events_;
};

} // namespace velora::rx
