#pragma once

#include "rx/Disposable.h"

#include <mutex>
#include <vector>

namespace velora::rx {

// Owns the subscriptions that follow one object's lifetime: they are disposed, newest first,
// when the bag is destroyed or replaced by another bag.
class DisposeBag {
public:
    DisposeBag() = default;
    ~DisposeBag();
    DisposeBag(const DisposeBag&) = delete;
    DisposeBag& operator=(const DisposeBag&) = delete;
    DisposeBag(DisposeBag&& other) noexcept;
    // Disposes what this bag held, then takes over the other bag's disposables.
    DisposeBag& operator=(DisposeBag&& other) noexcept;

    void insert(Disposable disposable);

private:
    std::vector<Disposable> take();

    std::mutex mutex_;
    std::vector<Disposable> disposables_;
};

} // namespace velora::rx
