#pragma once

#include "foundation/Error.h"
#include "rx/Observable.h"
#include "rx/TestableObserver.h"
#include "support/TestSupport.h"

#include <memory>
#include <optional>
#include <vector>

namespace velora::test {

// Subscribes to `stream` and pumps the event loop until it ends; the events it sent, in order.
// For streams over real sockets or files; events may arrive on any thread.
template <class T>
std::vector<rx::Event<T>> await(const rx::Observable<T>& stream)
{
    auto observer = std::make_shared<rx::TestableObserver<T>>([] { return rx::Duration::zero(); });
    rx::Disposable subscription = stream.subscribe(rx::AnyObserver<T>(observer));
    waitUntil([&] {
        const auto events = observer->events();
        return !events.empty() && events.back().value.isStopEvent();
    });
    subscription.dispose();
    std::vector<rx::Event<T>> events;
    for (const auto& recorded : observer->events())
        events.push_back(recorded.value);
    return events;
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

// The error a stream ended with, as `E`; nothing when it ended otherwise.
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
