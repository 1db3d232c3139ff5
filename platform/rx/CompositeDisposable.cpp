/*
 * Keeps keyed disposables in a state that copies of the group share. Members are disposed after
 * the mutex is released, because their dispose() may call back into the group and the mutex is not
 * recursive.
 */
#include "rx/CompositeDisposable.h"

#include <algorithm>

namespace velora::rx {

CompositeDisposable::CompositeDisposable() : state_(std::make_shared<State>()) {}

CompositeDisposable::Key CompositeDisposable::insert(Disposable disposable) const
{
    {
        std::lock_guard lock(state_->mutex);
        // Relaxed is enough: the flag is set under this same mutex.
        if (!state_->disposed.load(std::memory_order_relaxed)) {
            // Keys count up from 1, so remove(0), with the key of a refused insert, finds nothing.
            const Key key = state_->nextKey++;
            state_->items.emplace_back(key, std::move(disposable));
            return key;
        }
    }
    disposable.dispose();
    return 0;
}

void CompositeDisposable::remove(Key key) const
{
    Disposable removed;
    {
        std::lock_guard lock(state_->mutex);
        auto& items = state_->items;
        const auto it = std::find_if(items.begin(), items.end(), [key](const auto& item) { return item.first == key; });
        if (it == items.end())
            return;
        removed = std::move(it->second);
        items.erase(it);
    }
    removed.dispose();
}

void CompositeDisposable::State::dispose()
{
    std::vector<std::pair<Key, Disposable>> taken;
    {
        std::lock_guard lock(mutex);
        if (disposed.exchange(true, std::memory_order_acq_rel))
            return;
        taken.swap(items);
    }
    // Members with keys 1, 2, 3 are disposed as 3, 2, 1.
    for (auto it = taken.rbegin(); it != taken.rend(); ++it)
        it->second.dispose();
}

} // namespace velora::rx
