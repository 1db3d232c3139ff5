/*
 * Turns the computer's wakes into cleanings of the picture cache. start() builds one chain: the
 * sleep signal is reduced to wakes, each wake is paired with the latest reachability, and an
 * online wake pushes a unit into the storage write job, which runs Cleaning::clean(). The
 * subscription lives in disposeBag_, so stop() ends it by replacing the bag, and isStarted_ turns
 * a repeated start() or stop() into a no-op.
 */
#include "CacheCleaner.h"

#include "Cachory/CachoryProtocol.h"
#include "Model/Wallpaper.h"
#include "data/Storage/StorageServiceProtocol.h"
#include "foundation/Reachability.h"
#include "player/SleepMonitorProtocol.h"
#include "rx/Rx.h"

#include <QSet>

namespace velora {

struct CacheCleaner::Cleaning {
    std::shared_ptr<StorageServiceProtocol> storageService;
    std::shared_ptr<CachoryProtocol> cachory;

    // Inside a write job: the Roll's images keep their pictures, every other picture goes.
    void clean() const
    {
        QSet<QString> rollIds;
        for (const Wallpaper& wallpaper : storageService->select<Wallpaper>())
            rollIds.insert(wallpaper.id());
        cachory->clear(rollIds);
    }
};

CacheCleaner::CacheCleaner(std::shared_ptr<StorageServiceProtocol> storageService, std::shared_ptr<CachoryProtocol> cachory,
                           std::shared_ptr<SleepMonitorProtocol> sleepMonitor, std::shared_ptr<Reachability> reachability)
    : cleaning_(std::make_shared<Cleaning>(Cleaning{std::move(storageService), std::move(cachory)}))
    , sleepMonitor_(std::move(sleepMonitor))
    , reachability_(std::move(reachability))
{
}

CacheCleaner::~CacheCleaner() = default;

void CacheCleaner::start()
{
    if (isStarted_)
        return;
    // The job's error stream is not kept: a failed cleaning is dropped and the next wake tries again.
    const rx::AnyObserver<rx::Unit> cleanings =
        cleaning_->storageService
            ->perform<rx::Unit>([cleaning = std::weak_ptr<Cleaning>(cleaning_)](const rx::Unit&) {
                // The weak pointer lets the job outlive the CacheCleaner: a unit handled after its
                // destruction cleans nothing.
                if (const auto alive = cleaning.lock())
                    alive->clean();
            })
            .second;
    // Deferred, so isReachable() is read at subscription and withLatestFrom has a value before the
    // first change.
    const auto reachable = rx::Observable<bool>::deferred([reachability = reachability_] {
                               return reachability->changes().startWith(reachability->isReachable());
                           }).distinctUntilChanged();
    // Repeated awake reports count as one wake.
    const auto wakes = sleepMonitor_->isSleep().distinctUntilChanged().filter([](bool asleep) { return !asleep; });
    wakes.withLatestFrom(reachable)
        .filter([](bool online) { return online; })
        .subscribe([cleanings](bool) { cleanings.onNext(rx::Unit()); })
        .disposed(disposeBag_);
    isStarted_ = true;
}

void CacheCleaner::stop()
{
    if (!isStarted_)
        return;
    disposeBag_ = rx::DisposeBag();
    isStarted_ = false;
}

} // namespace velora
