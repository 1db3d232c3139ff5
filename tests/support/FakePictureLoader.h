/*
 * Stands in for the picture loader with loads that end only when the test says so. Each load
 * queues a subject under its image id; succeed and fail take the whole queue of an id and answer
 * it, while cancelAll moves all queues aside unanswered. Cache reads go another way and are
 * answered from a map without becoming pending. One mutex guards the shared state, and it is
 * released before a subject is subscribed to or fed.
 */
#pragma once

#include "player/PictureLoaderProtocol.h"
#include "rx/ReplaySubject.h"

#include <QHash>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <map>
#include <mutex>

namespace velora::test {

// Records what is asked of it; the test finishes each load with `succeed` or `fail`.
class FakePictureLoader final : public PictureLoaderProtocol {
public:
    rx::Observable<Result<LoadedPicture>> load(const Image& image) override
    {
        const std::lock_guard lock(mutex_);
        // Recorded when load is called, not when its result is subscribed to, so a load nobody
        // listens to still counts.
        requested_.append(image.id());
        auto& pending = pending_[image.id()];
        // Replays one result, so a subscriber that comes after succeed or fail still receives it.
        pending.push_back({image, rx::ReplaySubject<Result<LoadedPicture>>(1)});
        const auto subject = pending.back().subject;
        return rx::Observable<Result<LoadedPicture>>::create([this, subject](rx::AnyObserver<Result<LoadedPicture>> observer) {
            {
                // The lock ends before the subscription below: a finished subject replays at once,
                // and an observer calling back into the loader would otherwise lock a
                // non-recursive mutex twice.
                const std::lock_guard lock(mutex_);
                subscribers_.push_back(observer.observer());
            }
            return subject.asObservable().subscribe(observer);
        });
    }
    // Answers at once from the files given to `cache`; counted apart from the loads.
    rx::Observable<Result<LoadedPicture>> loadFromCache(const Image& image) override
    {
        const std::lock_guard lock(mutex_);
        requestedFromCache_.append(image.id());
        if (!cached_.contains(image.id()))
            return rx::Observable<Result<LoadedPicture>>::empty();
        // The file is looked up during the call, so caching it later does not change an observable
        // already returned.
        return rx::Observable<Result<LoadedPicture>>::just(Result<LoadedPicture>::success({cached_.value(image.id()), image}));
    }
    void cache(const QString& imgId, const QUrl& file)
    {
        const std::lock_guard lock(mutex_);
        cached_.insert(imgId, file);
    }
    QStringList requestedFromCache() const
    {
        const std::lock_guard lock(mutex_);
        return requestedFromCache_;
    }
    // How many of the observers that subscribed to loads are still held by someone.
    std::size_t heldSubscribers() const
    {
        const std::lock_guard lock(mutex_);
        return std::size_t(std::count_if(subscribers_.begin(), subscribers_.end(), [](const auto& weak) { return !weak.expired(); }));
    }
    void cancelAll() override
    {
        const std::lock_guard lock(mutex_);
        ++cancelled_;
        // Cancelled loads stay silent, and stay: what holds on to them is never told.
        for (auto& [id, loads] : pending_)
            for (auto& load : loads)
                silenced_.push_back(std::move(load));
        // A later succeed or fail for these ids finds nothing; only loads made after this point
        // can be finished.
        pending_.clear();
    }

    // Finishes every pending load of `imgId` with the file `url`.
    void succeed(const QString& imgId, const QUrl& url) { finish(imgId, [&](const Image& image) {
        return Result<LoadedPicture>::success(LoadedPicture{url, image});
    }); }
    void fail(const QString& imgId, std::exception_ptr error) { finish(imgId, [&](const Image&) {
        // A failure travels as a value followed by completion, not as a stream error.
        return Result<LoadedPicture>::failure(error);
    }); }

    QStringList requested() const
    {
        const std::lock_guard lock(mutex_);
        return requested_;
    }
    int cancelled() const
    {
        const std::lock_guard lock(mutex_);
        return cancelled_;
    }
    void clearRequests()
    {
        const std::lock_guard lock(mutex_);
        requested_.clear();
    }

private:
    struct Pending {
        Image image;
        rx::ReplaySubject<Result<LoadedPicture>> subject;
    };
    template <class Make>
    void finish(const QString& imgId, Make make)
    {
        // The queue is taken out under the lock and answered outside it, so an observer may call
        // load again. Two loads of "a" are both finished by one succeed("a"), but a third started
        // from an observer joins a fresh queue and stays pending. An id without loads does
        // nothing.
        std::vector<Pending> loads;
        {
            const std::lock_guard lock(mutex_);
            loads = std::move(pending_[imgId]);
            pending_.erase(imgId);
        }
        for (auto& load : loads) {
            load.subject.onNext(make(load.image));
            load.subject.onCompleted();
        }
    }

    mutable std::mutex mutex_;
    QStringList requested_;
    QStringList requestedFromCache_;
    QHash<QString, QUrl> cached_;
    int cancelled_ = 0;
    std::map<QString, std::vector<Pending>> pending_;
    std::vector<Pending> silenced_;
    // Weak, so that counting the observers does not keep them alive.
    std::vector<std::weak_ptr<rx::Observer<Result<LoadedPicture>>>> subscribers_;
};

} // namespace velora::test
