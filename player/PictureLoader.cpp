/*
 * Queues one LoadingOperation for each requested image on a queue of width one, and hands the
 * caller a replaying stream which that operation fills. The loader keeps only weak references of
 * its own, so its list never prolongs an operation's life. Cache lookups bypass the queue and ask
 * the storage directly.
 */
#include "PictureLoader.h"

#include "player/LoadingOperation.h"
#include "rx/ReplaySubject.h"

namespace velora {

PictureLoader::PictureLoader(std::shared_ptr<CachoryProtocol> storage, std::shared_ptr<HttpClient> session)
    : storage_(std::move(storage)), session_(std::move(session))
{
    operationQueue_.setMaxConcurrentOperationCount(1);
}

PictureLoader::~PictureLoader()
{
    cancelAll();
}

rx::Observable<Result<LoadedPicture>> PictureLoader::load(const Image& image)
{
    // Replaying, because a load can end before its caller gets to subscribe.
    rx::ReplaySubject<Result<LoadedPicture>> outcome(1);
    auto operation = std::make_shared<LoadingOperation>(image, session_, storage_, outcome.asObserver());
    {
        std::lock_guard lock(mutex_);
        // Operations that have ended leave expired entries behind; dropping them at each load
        // keeps the list from growing with every picture.
        std::erase_if(operations_, [](const auto& weak) { return weak.expired(); });
        operations_.push_back(operation);
    }
    operationQueue_.addOperation(std::move(operation));
    return outcome.asObservable();
}

rx::Observable<Result<LoadedPicture>> PictureLoader::loadFromCache(const Image& image)
{
    return storage_->url(image.id(), PictureType::original)
        .flatMap([image](const std::optional<QUrl>& cached) {
            return cached ? rx::Observable<Result<LoadedPicture>>::just(Result<LoadedPicture>::success({*cached, image}))
                          : rx::Observable<Result<LoadedPicture>>::empty();
        });
}

void PictureLoader::cancelAll()
{
    // Strong references are collected under the lock and cancelled after it is released, so a
    // cancellation that calls back into the loader does not deadlock on the mutex.
    std::vector<std::shared_ptr<LoadingOperation>> operations;
    {
        std::lock_guard lock(mutex_);
        for (const auto& weak : operations_)
            if (auto operation = weak.lock())
                operations.push_back(std::move(operation));
        operations_.clear();
    }
    // The waiting ones first, so that none of them starts when the running one ends.
    operationQueue_.cancelAllOperations();
    for (const auto& operation : operations)
        operation->cancelLoad();
}

} // namespace velora
