#pragma once

#include "rx/detail/SubjectState.h"

#include <memory>
#include <mutex>

namespace velora::rx {

namespace detail {
template<class T>
class LatestValue {
public:
    explicit LatestValue(T initial) : cell_(std::make_shared<Cell>(std::move(initial))) {}
    void record(const T& value)
    {
        std::lock_guard lock(cell_->mutex);
        cell_->value = value;
    }
    void recordTerminal(const std::exception_ptr& error)
    {
        std::lock_guard lock(cell_->mutex);
        cell_->error = error;
    }
    void replay(Observer<T>& observer) const
    {
        if (!cell_->error)
            observer.onNext(value());
    }
    T value() const
    {
        std::lock_guard lock(cell_->mutex);
        if (cell_->error)
            std::rethrow_exception(cell_->error);
        return cell_->value;
    }

private:
    struct Cell {
        explicit Cell(T value) : value(std::move(value)) {}
        mutable std::mutex mutex;
        T value;
        std::exception_ptr error;
    };
    std::shared_ptr<Cell> cell_;
};
} // namespace detail

// Holds a current value: each new subscriber receives it at once, then every later value.
template<class T>
class BehaviorSubject : public detail::SubjectHandle<T, detail::LatestValue<T>> {
public:
    explicit BehaviorSubject(T initial) : detail::SubjectHandle<T, detail::LatestValue<T>>(detail::LatestValue<T>(std::move(initial))) {}

    // The latest value; rethrows the error the subject ended with.
    T value() const { return this->state_->memory().value(); }
};

} // namespace velora::rx
