#pragma once

#include "rx/detail/SubjectState.h"

namespace velora::rx {

namespace detail {
template<class T>
struct NoMemory {
    void record(const T&) {}
    void recordTerminal(const std::exception_ptr&) {}
    void replay(Observer<T>&) const {}
};
} // namespace detail

// Passes on what is sent into it to the observers subscribed at that moment. Safe to feed and
// subscribe from several threads; events are delivered one at a time.
template<class T>
class PublishSubject : public detail::SubjectHandle<T, detail::NoMemory<T>> {
public:
    PublishSubject() : detail::SubjectHandle<T, detail::NoMemory<T>>(detail::NoMemory<T>()) {}
};

} // namespace velora::rx
