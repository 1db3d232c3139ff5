/*
 * Keeps the current disposable in state shared by copies and handles, swaps it under the mutex and
 * disposes the outgoing one after unlocking, so a callback may re-enter.
 */
#include "rx/SerialDisposable.h"

namespace velora::rx {

SerialDisposable::SerialDisposable() : state_(std::make_shared<State>()) {}

void SerialDisposable::setDisposable(Disposable disposable) const
{
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->disposed)
            std::swap(state_->current, disposable);
    }
    // Either the previous one or, when already disposed, the new one.
    disposable.dispose();
}

Disposable SerialDisposable::disposable() const
{
    std::lock_guard lock(state_->mutex);
    return state_->current;
}

void SerialDisposable::State::dispose()
{
    Disposable taken;
    {
        std::lock_guard lock(mutex);
        if (disposed)
            return;
        // Set under the same lock as the swap: a concurrent setDisposable() either has its
        // disposable taken here or sees the flag.
        disposed = true;
        std::swap(taken, current);
    }
    taken.dispose();
}

bool SerialDisposable::State::isDisposed() const
{
    std::lock_guard lock(mutex);
    return disposed;
}

} // namespace velora::rx
