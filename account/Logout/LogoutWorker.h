#pragma once

#include "Worker/WorkerProtocol.h"
#include "rx/AnyObserver.h"
#include "rx/DisposeBag.h"
#include "rx/Unit.h"

#include <memory>

namespace velora {

class Preferences;
class StorageServiceProtocol;

// Forgets the favourite marks when nobody is signed in: each time the stored token becomes
// absent (and at start while none is stored) every stored image is rewritten with no like, in
// one transaction. Keep it in a std::shared_ptr: its write job holds it weakly.
class LogoutWorker final : public WorkerProtocol, public std::enable_shared_from_this<LogoutWorker> {
public:
    LogoutWorker(std::shared_ptr<StorageServiceProtocol> storage, std::shared_ptr<Preferences> setting);

    bool isStarted() const override { return isStarted_; }
    void start() override;
    void stop() override;

private:
    void clearLikes() const;

    std::shared_ptr<StorageServiceProtocol> storage_;
    std::shared_ptr<Preferences> setting_;
    bool isStarted_ = false;
    rx::DisposeBag disposeBag_;
};

} // namespace velora
