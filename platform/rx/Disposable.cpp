/*
 * Implements the disposable that runs a function once, and the hand-over of a handle to a bag. Of
 * several threads disposing together one runs the function; the others return without waiting for
 * it.
 */
#include "rx/Disposable.h"

#include "rx/DisposeBag.h"

#include <mutex>

namespace velora::rx {

namespace {

class ActionDisposable final : public DisposableBase {
public:
    explicit ActionDisposable(std::function<void()> action) : action_(std::move(action)) {}

    void dispose() override
    {
        // Moved out so that it runs unlocked: an action that calls dispose() or isDisposed() on
        // this same object would otherwise deadlock.
        std::function<void()> action;
        {
            std::lock_guard lock(mutex_);
            if (disposed_)
                return;
            disposed_ = true;
            action = std::move(action_);
        }
        if (action)
            action();
    }

    bool isDisposed() const override
    {
        std::lock_guard lock(mutex_);
        return disposed_;
    }

private:
    mutable std::mutex mutex_;
    bool disposed_ = false;
    std::function<void()> action_;
};

} // namespace

Disposable Disposable::create(std::function<void()> action)
{
    return Disposable(std::make_shared<ActionDisposable>(std::move(action)));
}

void Disposable::disposed(DisposeBag& bag) const
{
    bag.insert(*this);
}

} // namespace velora::rx
