#pragma once

#include "data/Storage/StorageServiceProtocol.h"

#include "dispatch/ConcurrentQueue.h"
#include "dispatch/SerialQueue.h"

#include <memory>

namespace velora {

// The storage service's two queues: write jobs run one at a time on the serial working queue,
// live results are delivered on the concurrent notifying queue. Subclasses hand out the
// storages and run the write jobs.
class StorageService : public StorageServiceProtocol {
protected:
    StorageService();

    dispatch::SerialQueue& workingQueue() const { return *workingQueue_; }
    const std::shared_ptr<dispatch::ConcurrentQueue>& notifyingQueue() const { return notifyingQueue_; }

private:
    std::shared_ptr<dispatch::SerialQueue> workingQueue_;
    std::shared_ptr<dispatch::ConcurrentQueue> notifyingQueue_;
};

} // namespace velora
