#pragma once

#include "rx/Event.h"

#include <exception>
#include <memory>

namespace velora::rx {

// Receives a stream's events: any number of onNext, then at most one onError or onCompleted.
template<class T>
class Observer {
public:
    virtual ~Observer() = default;
    virtual void onNext(const T& value) = 0;
    virtual void onError(std::exception_ptr error) = 0;
    virtual void onCompleted() = 0;

    void on(const Event<T>& event)
    {
        switch (event.kind()) {
        case EventKind::Next: onNext(event.element()); break;
        case EventKind::Error: onError(event.error()); break;
        case EventKind::Completed: onCompleted(); break;
        }
    }
};

template<class T>
using ObserverPtr = std::shared_ptr<Observer<T>>;

} // namespace velora::rx
