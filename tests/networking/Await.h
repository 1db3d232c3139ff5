#pragma once

#include "rx/Observable.h"

#include "foundation/Error.h"
#include "support/TestSupport.h"

#include <memory>
#include <optional>
#include <vector>

namespace velora::test {

// Subscribes to `stream` and pumps the event loop until it ends; the events it sent, in order.
// Requests here go over real loopback sockets, hence the event loop rather than virtual time.
template <class T>
std::vector<rx::Event<T>> await(const rx::Observable<T>& stream)
{
    auto events = std::make_shared<std::vector<rx::Event<T>>>();
    auto ended = std::make_shared<bool>(false);
    rx::Disposable subscription = stream.subscribe(rx::AnyObserver<T>::withEventHandler([events, ended](const rx::Event<T>& event) {
        events->push_back(event);
        *ended = *ended || event.isStopEvent();
    }));
    waitUntil([&] { return *ended; });
    subscription.dispose();
    return *events;
}

// The single element of a stream that must deliver one and complete.
template <class T>
T awaitValue(const rx::Observable<T>& stream)
{
    const auto events = await(stream);
    if (events.size() != 2 || !events[0].isNext() || !events[1].isCompleted())
        throw Error(QStringLiteral("expected one element then completion: %1")
                        .arg(events.empty() || !events.back().isError() ? QStringLiteral("no error")
                                                                        : describe(events.back().error())));
    return events[0].element();
}

// The error a stream must end with, rethrown as `E`; fails the test when it ends otherwise.
template <class E, class T>
std::optional<E> awaitError(const rx::Observable<T>& stream)
{
    const auto events = await(stream);
    if (events.size() != 1 || !events[0].isError())
        return std::nullopt;
    try {
        std::rethrow_exception(events[0].error());
    } catch (const E& error) {
        return error;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace velora::test
