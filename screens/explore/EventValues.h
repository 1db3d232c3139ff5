#pragma once

#include "rx/Event.h"
#include "rx/Observable.h"

namespace velora {

// The values of a stream of result events; error and completion events are dropped, so a
// failed download leaves the screen as it was.
template<class T>
rx::Observable<T> nextValues(const rx::Observable<rx::Event<T>>& events)
{
    return events.filter([](const rx::Event<T>& event) { return event.isNext(); })
        .map([](const rx::Event<T>& event) { return event.element(); });
}

} // namespace velora
