#pragma once

#include "rx/Observer.h"
#include "rx/detail/Serializer.h"

#include <atomic>
#include <mutex>

namespace velora::rx::detail {

// Funnels events from several threads or sources into one downstream observer, serially and
// with a single terminal event. Callers that must order events with their own locked state
// call push() under their lock and drain() after releasing it.
template<class T>
class SerializedObserver final : public Observer<T> {
public:
    explicit SerializedObserver(ObserverPtr<T> down) : down_(std::move(down)) {}

    void onNext(const T& value) override
    {
        if (serializer_.tryAcquire()) {
            deliver(value);
            serializer_.release([this](const Event<T>& event) { deliver(event); });
        } else {
            run(Event<T>::next(value));
        }
    }
    void onError(std::exception_ptr error) override { run(Event<T>::error(std::move(error))); }
    void onCompleted() override { run(Event<T>::completed()); }

    // True once a terminal event has been accepted; later events are dropped.
    bool isStopped() const { return stopped_.load(std::memory_order_acquire); }

    bool push(Event<T> event) { return serializer_.enqueue(std::move(event)); }
    // Pushes under the caller's `lock`, releases it, then delivers if this thread now owns
    // delivery.
    void sendUnlocking(std::unique_lock<std::mutex>& lock, Event<T> event)
    {
        const bool owner = push(std::move(event));
        lock.unlock();
        if (owner)
            drain();
    }
    void drain()
    {
        serializer_.drain([this](const Event<T>& event) { deliver(event); });
    }

private:
    void run(Event<T> event)
    {
        if (push(std::move(event)))
            drain();
    }
    void deliver(const T& value)
    {
        if (!stopped_.load(std::memory_order_relaxed))
            down_->onNext(value);
    }
    void deliver(const Event<T>& event)
    {
        if (stopped_.load(std::memory_order_relaxed))
            return;
        if (event.isStopEvent())
            stopped_.store(true, std::memory_order_release);
        down_->on(event);
    }

    ObserverPtr<T> down_;
    Serializer<Event<T>> serializer_;
    std::atomic<bool> stopped_{false};
};

} // namespace velora::rx::detail
