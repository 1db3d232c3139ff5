// Picture loading: playing pictures first, recorded in their slots; waiting ones only cached.

#include "player/QueueWorker.h"

#include "Cachory/Cachory.h"
#include "foundation/Console.h"

namespace velora {

void QueueWorker::loadIfNeed(bool retry)
{
    if (!retry)
        downloadRetryCount_ = 0;
    if (!reachability_->isReachable()) {
        // Nothing is cancelled: the catalogue is not asked, and a picture the cache holds whole
        // needs no catalogue to go on the screens. The others wait for the catalogue's return.
        for (const auto& wallpaper : playingImages())
            keepLoad(pictureLoader_->loadFromCache(wallpaper.image()), true);
        return;
    }
    pictureLoader_->cancelAll();
    // Cancelled loads stay silent: end their subscriptions here.
    rx::CompositeDisposable abandoned;
    {
        const std::lock_guard lock(loadsMutex_);
        std::swap(abandoned, loads_);
    }
    abandoned.dispose();
    for (const auto& wallpaper : playingImages())
        keepLoad(pictureLoader_->load(wallpaper.image()), true);
    for (const auto& wallpaper : waitingImages())
        keepLoad(pictureLoader_->load(wallpaper.image()), false);
}

void QueueWorker::keepLoad(const rx::Observable<Result<LoadedPicture>>& load, bool reportResult)
{
    // Each load leaves the group once it ends, so finished loads do not pile up.
    const rx::CompositeDisposable group = [this] {
        const std::lock_guard lock(loadsMutex_);
        return loads_;
    }();
    auto key = std::make_shared<std::atomic<rx::CompositeDisposable::Key>>(0);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    const std::weak_ptr<QueueWorker> weak = weak_from_this();
    const auto leave = [group, key, ended] {
        ended->store(true);
        if (const auto k = key->load())
            group.remove(k);
    };
    const rx::Disposable subscription = load.subscribe(rx::AnyObserver<Result<LoadedPicture>>::withEventHandler(
        [weak, reportResult, leave](const rx::Event<Result<LoadedPicture>>& event) {
            if (event.isNext()) {
                if (!reportResult)
                    return;
                if (const auto self = weak.lock())
                    self->loadsSubject_.onNext(event.element());
            } else {
                leave();
            }
        }));
    if (ended->load())
        return;
    key->store(group.insert(subscription));
    // Ended while being inserted.
    if (ended->load())
        group.remove(key->load());
}

void QueueWorker::handleFinishDownload(const Result<LoadedPicture>& result)
{
    if (!result.isSuccess()) {
        console(QStringLiteral("Received error ") + describe(result.error()));
        if (downloadRetryCount_ < retryBound) {
            ++downloadRetryCount_;
            loadIfNeed(true);
        }
        return;
    }
    const auto& [url, image] = result.value();
    for (const auto& slot : sortedSlots()) {
        if (slot.wallpaper().id() != image.id())
            continue;
        // The slot's own wallpaper stores it, so that the list keeps its order.
        if (auto wallpaper = storage_->select<Wallpaper>(image.id())) {
            auto list = wallpaper->slotList();
            for (auto& s : list)
                if (s.id() == slot.id())
                    s = s.original(url);
            storage_->create(wallpaper->slotList(std::move(list)), true);
        }
        updateDesktop();
        emitLater([this] { wallpaperSetSubject_.onNext(rx::Unit{}); });
    }
}

void QueueWorker::forgetBrokenOriginals()
{
    for (const auto& slot : sortedSlots()) {
        const auto original = slot.original();
        if (!original || Cachory::isCompletePicture(original->toLocalFile()))
            continue;
        if (auto wallpaper = storage_->select<Wallpaper>(slot.wallpaper().id())) {
            auto list = wallpaper->slotList();
            for (auto& s : list)
                if (s.id() == slot.id())
                    s = s.original(std::nullopt);
            storage_->create(wallpaper->slotList(std::move(list)), true);
        }
    }
}

void QueueWorker::handleUpdateInternetStatus()
{
    loadIfNeed();
}

} // namespace velora
