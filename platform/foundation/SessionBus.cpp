/*
 * Checks the environment at each call; an address set but empty counts as none.
 */
#include "SessionBus.h"

namespace velora {

QDBusConnection sessionBus()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return QDBusConnection(QStringLiteral("velora.no-session-bus"));
    return QDBusConnection::sessionBus();
}

} // namespace velora
