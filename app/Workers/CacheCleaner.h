#pragma once

#include "Worker/WorkerProtocol.h"

#include "rx/DisposeBag.h"

#include <memory>

namespace velora {

class CachoryProtocol;
class Reachability;
class SleepMonitorProtocol;
class StorageServiceProtocol;

// While started, each wake of the computer with the network reachable removes from the picture
// cache every image that is not in the Roll, in one storage write job. Failures are dropped.
class CacheCleaner final : public WorkerProtocol {
public:
    CacheCleaner(std::shared_ptr<StorageServiceProtocol> storageService, std::shared_ptr<CachoryProtocol> cachory,
                 std::shared_ptr<SleepMonitorProtocol> sleepMonitor, std::shared_ptr<Reachability> reachability);
    ~CacheCleaner() override;

    bool isStarted() const override { return isStarted_; }
    void start() override;
    void stop() override;

private:
    struct Cleaning;

    bool isStarted_ = false;
    // The write job's block reaches storage and cache through this, weakly.
    std::shared_ptr<Cleaning> cleaning_;
    std::shared_ptr<SleepMonitorProtocol> sleepMonitor_;
    std::shared_ptr<Reachability> reachability_;
    rx::DisposeBag disposeBag_;
};

} // namespace velora
