#pragma once

#include "rx/Observer.h"

#include <optional>
#include <type_traits>

namespace velora::rx::detail {

// Base of operator sinks fed serially by one upstream: forwards to `down` and keeps the
// single-terminal rule for what the operator itself ends.
template<class In, class Out>
class Sink : public Observer<In> {
public:
    explicit Sink(ObserverPtr<Out> down) : down_(std::move(down)) {}

    void onError(std::exception_ptr error) override { forwardError(std::move(error)); }
    void onCompleted() override { forwardCompleted(); }

protected:
    void forwardNext(const Out& value)
    {
        if (!stopped_)
            down_->onNext(value);
    }
    void forwardError(std::exception_ptr error)
    {
        if (stopped_)
            return;
        stopped_ = true;
        down_->onError(std::move(error));
    }
    void forwardCompleted()
    {
        if (stopped_)
            return;
        stopped_ = true;
        down_->onCompleted();
    }

    // Runs a user function; a throw becomes this stream's error and gives nullopt.
    template<class F>
    auto attempt(F&& f) -> std::optional<std::decay_t<decltype(f())>>
    {
        try {
            return f();
        } catch (...) {
            forwardError(std::current_exception());
            return std::nullopt;
        }
    }

    ObserverPtr<Out> down_;
    bool stopped_ = false;
};

} // namespace velora::rx::detail
