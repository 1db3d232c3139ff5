#pragma once

#include <exception>
#include <utility>
#include <variant>

namespace velora {

// The outcome of a piece of work: its value, or the error it failed with.
template<class Value>
class Result {
public:
    static Result success(Value value) { return Result(std::move(value)); }
    static Result failure(std::exception_ptr error) { return Result(std::move(error)); }

    bool isSuccess() const { return content_.index() == 0; }
    // Only for a success.
    const Value& value() const { return std::get<0>(content_); }
    // Empty for a success.
    std::exception_ptr error() const { return isSuccess() ? nullptr : std::get<1>(content_); }

private:
    explicit Result(Value value) : content_(std::in_place_index<0>, std::move(value)) {}
    explicit Result(std::exception_ptr error) : content_(std::in_place_index<1>, std::move(error)) {}

    std::variant<Value, std::exception_ptr> content_;
};

} // namespace velora
