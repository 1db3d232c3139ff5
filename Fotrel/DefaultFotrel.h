#pragma once

#include "Cachory/CachoryProtocol.h"
#include "Fotrel.h"
#include "ImageLoading.h"
#include "ImageMemoryCache.h"
#include "NetworkImageRequest.h"
#include "foundation/Reachability.h"
#include "rx/CompositeDisposable.h"
#include "rx/Scheduler.h"

#include <memory>
#include <string>

namespace velora {

// Serves a catalogue picture from memory, then from the picture cache, then from the network,
// storing downloads in the picture cache. Processing runs on the work queue and its results
// stay in memory by cache key; requests without processors are fetched on every run.
//
// Given the catalogue's reachability, a picture whose server could not be reached (the
// connection refused, cut or timed out) does not fail: its stream waits for the catalogue to be
// reachable again and fetches it anew, from the picture cache first. A view that asked while the
// service was stopped shows the picture when it returns. An answer that is not the picture still
// fails at once.
class DefaultFotrel final : public Fotrel {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    static const std::string workQueueLabel;
    static constexpr qint64 defaultMemoryCostLimit = 256 * 1024 * 1024;

    static std::shared_ptr<DefaultFotrel> create(std::shared_ptr<const ImageLoading> loader,
                                                 std::shared_ptr<const CachoryProtocol> storage,
                                                 qint64 memoryCostLimit = defaultMemoryCostLimit,
                                                 std::shared_ptr<Reachability> reachability = nullptr);

    DefaultFotrel(Passkey, std::shared_ptr<const ImageLoading> loader, std::shared_ptr<const CachoryProtocol> storage,
                  qint64 memoryCostLimit, std::shared_ptr<Reachability> reachability);
    // Picture-cache writes still pending are abandoned.
    ~DefaultFotrel() override;

    rx::Observable<QImage> run(const ImageRequestPtr& request) const override;

private:
    std::weak_ptr<const DefaultFotrel> weakSelf() const;
    rx::Observable<QImage> processed(const NetworkImageRequest& request) const;
    rx::Observable<QImage> fetch(const NetworkImageRequest& request) const;
    rx::Observable<QImage> fetchOnce(const NetworkImageRequest& request) const;
    rx::Observable<QImage> download(const NetworkImageRequest& request) const;
    void keep(const rx::Observable<QUrl>& write) const;

    rx::CompositeDisposable writes_;
    std::shared_ptr<const ImageLoading> loader_;
    std::shared_ptr<const CachoryProtocol> storage_;
    std::shared_ptr<Reachability> reachability_;
    mutable ImageMemoryCache cache_;
    rx::SchedulerPtr workScheduler_;
};

} // namespace velora
