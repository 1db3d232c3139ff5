#pragma once

#include "rx/Event.h"
#include "rx/Observable.h"
#include "rx/Unit.h"

#include <optional>

// Operators beside the repository: building refresh signals and reading result events.
namespace velora {

// The elements that `predicate` accepts, each as an empty value; for instance the reachable
// flags, accepting true, become a signal that fires whenever the network comes back.
template <class T, class Predicate>
rx::Observable<rx::Unit> trigger(const rx::Observable<T>& source, Predicate predicate)
{
    return source.filter(std::move(predicate)).map([](const T&) { return rx::Unit{}; });
}

// The value of the first event when that event is a next; nothing otherwise.
template <class T>
rx::Observable<T> first(const rx::Observable<rx::Event<T>>& events)
{
    return events.take(1)
        .filter([](const rx::Event<T>& event) { return event.isNext(); })
        .map([](const rx::Event<T>& event) { return event.element(); });
}

// Only the error events.
template <class T>
rx::Observable<rx::Event<T>> errors(const rx::Observable<rx::Event<T>>& events)
{
    return events.filter([](const rx::Event<T>& event) { return event.isError(); });
}

// The value of the first event when that event is a next with a present value.
template <class T>
rx::Observable<T> firstNotNil(const rx::Observable<rx::Event<std::optional<T>>>& events)
{
    return first(events)
        .filter([](const std::optional<T>& value) { return value.has_value(); })
        .map([](const std::optional<T>& value) { return *value; });
}

// The nexts with a present value, unwrapped; absent values, errors and completions are dropped.
template <class T>
rx::Observable<rx::Event<T>> filterNil(const rx::Observable<rx::Event<std::optional<T>>>& events)
{
    return events
        .filter([](const rx::Event<std::optional<T>>& event) { return event.isNext() && event.element().has_value(); })
        .map([](const rx::Event<std::optional<T>>& event) { return rx::Event<T>::next(*event.element()); });
}

} // namespace velora
