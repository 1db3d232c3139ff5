#pragma once

#include "dispatch/Operation.h"
#include "dispatch/Qos.h"

#include <memory>

namespace velora::dispatch {

// Runs operations on its own threads, in the order added, at most
// maxConcurrentOperationCount at a time. A cancelled operation still waiting does not wait
// for a slot: it finishes at once, without running its body.
class OperationQueue {
public:
    static constexpr int defaultMaxConcurrentOperationCount = -1; // no limit but the threads

    OperationQueue();
    // Cancels every operation and waits for the bodies running on the queue's threads.
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    int maxConcurrentOperationCount() const;
    void setMaxConcurrentOperationCount(int count);
    // Recorded only, as for SerialQueue.
    Qos qualityOfService() const;
    void setQualityOfService(Qos qos);

    // An operation runs on one queue, once; adding it again is ignored.
    void addOperation(std::shared_ptr<Operation> operation);
    std::shared_ptr<Operation> addOperation(std::function<void()> block);
    void cancelAllOperations();
    void waitUntilAllOperationsAreFinished();

private:
    struct Core;
    std::shared_ptr<Core> core_;
};

} // namespace velora::dispatch
