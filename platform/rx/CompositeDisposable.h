#pragma once

#include "rx/Disposable.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace velora::rx {

// A group of disposables disposed together, in reverse order of insertion. Every subscription
// runs inside one: operators add what they hold to it, so disposing it tears the chain down.
class CompositeDisposable {
public:
    using Key = std::uint64_t;

    CompositeDisposable();

    // Adds `disposable`; when the group is already disposed it is disposed at once and the
    // key is 0.
    Key insert(Disposable disposable) const;
    // Takes the disposable out of the group and disposes it.
    void remove(Key key) const;

    void dispose() const { state_->dispose(); }
    bool isDisposed() const { return state_->disposed.load(std::memory_order_acquire); }

    Disposable asDisposable() const { return Disposable(state_); }
    operator Disposable() const { return asDisposable(); }

private:
    struct State final : DisposableBase {
        void dispose() override;
        bool isDisposed() const override { return disposed.load(std::memory_order_acquire); }

        std::atomic<bool> disposed{false};
        std::mutex mutex;
        Key nextKey = 1;
        std::vector<std::pair<Key, Disposable>> items;
    };

    std::shared_ptr<State> state_;
};

} // namespace velora::rx
