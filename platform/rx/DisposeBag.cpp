/*
 * Empties the bag by swapping its vector out under the mutex, then disposes the removed handles
 * newest first once the lock is released. Destruction and move assignment both take this path, so
 * a dispose callback that touches the bag does not meet a mutex already held by its own thread.
 */
#include "rx/DisposeBag.h"

namespace velora::rx {

namespace {
void disposeNewestFirst(std::vector<Disposable>& disposables)
{
    for (auto it = disposables.rbegin(); it != disposables.rend(); ++it)
        it->dispose();
}
} // namespace

DisposeBag::~DisposeBag()
{
    auto taken = take();
    disposeNewestFirst(taken);
}

DisposeBag::DisposeBag(DisposeBag&& other) noexcept : disposables_(other.take()) {}

DisposeBag& DisposeBag::operator=(DisposeBag&& other) noexcept
{
    if (this == &other)
        return *this;
    auto incoming = other.take();
    std::vector<Disposable> previous;
    {
        // other.take() has already released the other bag's mutex, so the two mutexes are never
        // held together.
        std::lock_guard lock(mutex_);
        previous.swap(disposables_);
        disposables_ = std::move(incoming);
    }
    disposeNewestFirst(previous);
    return *this;
}

void DisposeBag::insert(Disposable disposable)
{
    std::lock_guard lock(mutex_);
    disposables_.push_back(std::move(disposable));
}

std::vector<Disposable> DisposeBag::take()
{
    std::lock_guard lock(mutex_);
    std::vector<Disposable> taken;
    taken.swap(disposables_);
    return taken;
}

} // namespace velora::rx
