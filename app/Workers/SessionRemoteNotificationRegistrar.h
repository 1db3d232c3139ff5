#pragma once

#include "RemoteNotificationRegistrar.h"

#include <atomic>

namespace velora {

// Linux has no platform push channel: the registration is kept for the session only and never
// yields a device token, so nothing is sent to the push service.
class SessionRemoteNotificationRegistrar final : public RemoteNotificationRegistrar {
public:
    RemoteNotificationTypes enabledRemoteNotificationTypes() const override;
    void registerForRemoteNotificationTypes(RemoteNotificationTypes types) override;
    void unregisterForRemoteNotifications() override;

private:
    std::atomic<int> types_{0};
};

} // namespace velora
