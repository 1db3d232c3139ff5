#pragma once

#include "Worker/WorkerProtocol.h"

#include <memory>

namespace velora {

class Preferences;
class StorageServiceProtocol;

// Stand-in: starts and stops without clearing the likes at sign-out; the account issue brings
// the token subscription and its write job.
class LogoutWorker final : public WorkerProtocol {
public:
    LogoutWorker(std::shared_ptr<StorageServiceProtocol> storage, std::shared_ptr<Preferences> preferences)
        : storage_(std::move(storage)), preferences_(std::move(preferences))
    {
    }

    bool isStarted() const override { return isStarted_; }
    void start() override { isStarted_ = true; }
    void stop() override { isStarted_ = false; }

private:
    std::shared_ptr<StorageServiceProtocol> storage_;
    std::shared_ptr<Preferences> preferences_;
    bool isStarted_ = false;
};

} // namespace velora
