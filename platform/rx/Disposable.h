#pragma once

#include <functional>
#include <memory>

namespace velora::rx {

class DisposeBag;

// What every kind of disposable implements; Disposable and friends are handles to one of these.
class DisposableBase {
public:
    virtual ~DisposableBase() = default;
    virtual void dispose() = 0;
    virtual bool isDisposed() const = 0;
};

// A value handle on a resource or subscription; copies share it, and disposing any copy
// disposes it once for all. A default-constructed handle holds nothing and counts as disposed.
class Disposable {
public:
    Disposable() = default;
    explicit Disposable(std::shared_ptr<DisposableBase> state) : state_(std::move(state)) {}

    // Runs `action` on the first dispose(), never again.
    static Disposable create(std::function<void()> action);

    void dispose() const
    {
        if (state_)
            state_->dispose();
    }
    bool isDisposed() const { return !state_ || state_->isDisposed(); }

    // Hands the disposable to `bag`, which disposes it when the bag goes away.
    void disposed(DisposeBag& bag) const;

private:
    std::shared_ptr<DisposableBase> state_;
};

} // namespace velora::rx
