/*
 * Forwards a notification's name and sender to the foundation's default notification centre.
 */
#include "Notifications.h"

#include "foundation/NotificationCenter.h"

#include <QObject>

namespace velora::kit {

void postNotification(const QString& name, QObject* sender)
{
    NotificationCenter::defaultCenter().post(name, sender);
}

} // namespace velora::kit
