#pragma once

#include "rx/detail/SubjectState.h"

#include <deque>

namespace velora::rx {

namespace detail {
template<class T>
class ReplayBuffer {
public:
    explicit ReplayBuffer(std::size_t size) : size_(size) {}
    void record(const T& value)
    {
        if (size_ == 0)
            return;
        if (values_.size() == size_)
            values_.pop_front();
        values_.push_back(value);
    }
    void recordTerminal(const std::exception_ptr&) {}
    void replay(Observer<T>& observer) const
    {
        for (const auto& value : values_)
            observer.onNext(value);
    }

private:
    std::size_t size_;
    // Touched only by the thread delivering the subject's events.
    std::deque<T> values_;
};
} // namespace detail

// Replays the last `bufferSize` elements, and the terminal event, to each new subscriber.
template<class T>
class ReplaySubject : public detail::SubjectHandle<T, detail::ReplayBuffer<T>> {
public:
    explicit ReplaySubject(std::size_t bufferSize) : detail::SubjectHandle<T, detail::ReplayBuffer<T>>(detail::ReplayBuffer<T>(bufferSize)) {}
};

} // namespace velora::rx
