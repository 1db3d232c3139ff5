/*
 * Models one stream notification as a comparable value: a kind tag, an optional element and an
 * exception pointer. The constructor is private, so new events come from the three factories,
 * which keep the tag and its payload in step. IsEvent tells templates at compile time whether a
 * type is an Event; dematerialize() uses it as its constraint.
 */
#pragma once

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace velora::rx {

enum class EventKind { Next, Error, Completed };

// One event of a stream as a value: what materialize() emits and recorded test events hold.
template<class T>
class Event {
public:
    using Element = T;

    static Event next(T value) { return Event(EventKind::Next, std::move(value), nullptr); }
    static Event error(std::exception_ptr error) { return Event(EventKind::Error, std::nullopt, std::move(error)); }
    static Event completed() { return Event(EventKind::Completed, std::nullopt, nullptr); }

    EventKind kind() const { return kind_; }
    bool isNext() const { return kind_ == EventKind::Next; }
    bool isError() const { return kind_ == EventKind::Error; }
    bool isCompleted() const { return kind_ == EventKind::Completed; }
    bool isStopEvent() const { return kind_ != EventKind::Next; }

    // Only for next events.
    const T& element() const { return *element_; }
    // Empty unless this is an error event.
    const std::exception_ptr& error() const { return error_; }

    bool operator==(const Event& other) const
    {
        // Exception pointers are equal when both are null or both refer to the same exception
        // object, so two separately made errors with the same message compare unequal.
        return kind_ == other.kind_ && element_ == other.element_ && error_ == other.error_;
    }

private:
    Event(EventKind kind, std::optional<T> element, std::exception_ptr error)
        : kind_(kind), element_(std::move(element)), error_(std::move(error)) {}

    EventKind kind_;
    // Error and completed events leave this empty, so T needs no default constructor.
    std::optional<T> element_;
    std::exception_ptr error_;
};

template<class T>
struct IsEvent : std::false_type {};
template<class T>
struct IsEvent<Event<T>> : std::true_type {};

} // namespace velora::rx
