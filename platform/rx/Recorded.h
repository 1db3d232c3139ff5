/*
 * Builds time-stamped events for test tables and prints them as text. The helper functions pair a
 * duration with the matching Event factory, and printing a Recorded hands its value on to that
 * value's own stream operator.
 */
#pragma once

#include "rx/Event.h"
#include "rx/Scheduler.h"

#include <chrono>
#include <ostream>

namespace velora::rx {

// A value stamped with the virtual time (since the TestScheduler's start) it happened at;
// tests compare recorded events against tables of these.
template<class E>
struct Recorded {
    Duration time;
    E value;
    bool operator==(const Recorded&) const = default;
};

template<class T>
Recorded<Event<T>> next(Duration time, T value)
{
    return {time, Event<T>::next(std::move(value))};
}

// T appears in no parameter and cannot be deduced, so callers name it, as in completed<int>(time).
template<class T>
Recorded<Event<T>> completed(Duration time)
{
    return {time, Event<T>::completed()};
}

template<class T>
Recorded<Event<T>> error(Duration time, std::exception_ptr error)
{
    return {time, Event<T>::error(std::move(error))};
}

template<class T>
std::ostream& operator<<(std::ostream& out, const Event<T>& event)
{
    switch (event.kind()) {
    case EventKind::Next:
        // Element types without a stream operator still compile here; their events print without
        // the value.
        if constexpr (requires { out << event.element(); })
            return out << "next(" << event.element() << ")";
        else
            return out << "next";
    case EventKind::Error: return out << "error";
    case EventKind::Completed: return out << "completed";
    }
    return out;
}

template<class E>
std::ostream& operator<<(std::ostream& out, const Recorded<E>& recorded)
{
    // The cast truncates: 1500 microseconds prints as 1ms, so two records that compare unequal can
    // print alike.
    return out << std::chrono::duration_cast<std::chrono::milliseconds>(recorded.time).count() << "ms " << recorded.value;
}

} // namespace velora::rx
