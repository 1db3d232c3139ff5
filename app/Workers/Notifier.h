#pragma once

#include "RemoteNotificationRegistrar.h"
#include "Worker/WorkerProtocol.h"

#include "rx/DisposeBag.h"

#include <memory>

namespace velora {

class Preferences;

// Keeps the remote-notification registration in line with the notification preference while
// started. Stopping follows the preference no longer; it never unregisters.
class Notifier final : public WorkerProtocol {
public:
    explicit Notifier(std::shared_ptr<Preferences> settings,
                      std::shared_ptr<RemoteNotificationRegistrar> registrar = RemoteNotificationRegistrar::shared());

    bool isStarted() const override { return isStarted_; }
    void start() override;
    void stop() override;

private:
    bool isStarted_ = false;
    std::shared_ptr<Preferences> settings_;
    std::shared_ptr<RemoteNotificationRegistrar> registrar_;
    rx::DisposeBag disposeBag_;
};

} // namespace velora
