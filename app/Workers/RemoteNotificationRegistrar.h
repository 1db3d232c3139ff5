#pragma once

#include <QFlags>
#include <memory>

namespace velora {

enum class RemoteNotificationType { badge = 1 << 0, sound = 1 << 1, alert = 1 << 2 };
Q_DECLARE_FLAGS(RemoteNotificationTypes, RemoteNotificationType)
Q_DECLARE_OPERATORS_FOR_FLAGS(RemoteNotificationTypes)

// The application's registration for remote notifications. A successful registration hands a
// device token to the application delegate.
class RemoteNotificationRegistrar {
public:
    virtual ~RemoteNotificationRegistrar() = default;

    // The process-wide registrar; the desktop has no push channel, so it is a
    // SessionRemoteNotificationRegistrar.
    static std::shared_ptr<RemoteNotificationRegistrar> shared();

    // None while unregistered.
    virtual RemoteNotificationTypes enabledRemoteNotificationTypes() const = 0;
    virtual void registerForRemoteNotificationTypes(RemoteNotificationTypes types) = 0;
    virtual void unregisterForRemoteNotifications() = 0;
};

} // namespace velora
