/*
 * Keeps the registered types as a plain integer in one atomic, held by a single process-wide
 * instance behind shared(), so registering, unregistering and querying from different threads need
 * no lock.
 */
#include "SessionRemoteNotificationRegistrar.h"

namespace velora {

std::shared_ptr<RemoteNotificationRegistrar> RemoteNotificationRegistrar::shared()
{
    static const auto registrar = std::make_shared<SessionRemoteNotificationRegistrar>();
    return registrar;
}

RemoteNotificationTypes SessionRemoteNotificationRegistrar::enabledRemoteNotificationTypes() const
{
    return RemoteNotificationTypes::fromInt(types_.load());
}

void SessionRemoteNotificationRegistrar::registerForRemoteNotificationTypes(RemoteNotificationTypes types)
{
    types_.store(types.toInt());
}

void SessionRemoteNotificationRegistrar::unregisterForRemoteNotifications()
{
    types_.store(0);
}

} // namespace velora
