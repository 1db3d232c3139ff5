/*
 * Shows notifications through the desktop's notification server over D-Bus and passes clicks on
 * them back to the delegate. Delivery sends an asynchronous Notify call, and the id in the
 * server's reply becomes the key under which the notification is kept. The server's later signals
 * name a notification only by that id, so clicks, closings and removals all go through that one
 * table. A signal is checked against the name's current owner before it is acted on.
 */
#include "DesktopNotificationCenter.h"

#include "SessionBus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>

namespace velora {

const QString DesktopNotificationCenter::serviceName = QStringLiteral("org.freedesktop.Notifications");

namespace {

const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString defaultAction = QStringLiteral("default");

} // namespace

DesktopNotificationCenter::DesktopNotificationCenter(QDBusConnection bus) : bus_(std::move(bus))
{
    if (!bus_.isConnected())
        return;
    // Match rules with the service name take only the name owner's signals.
    bus_.connect(serviceName, path, serviceName, QStringLiteral("ActionInvoked"), this,
                 SLOT(actionInvoked(uint, QString)));
    bus_.connect(serviceName, path, serviceName, QStringLiteral("NotificationClosed"), this,
                 SLOT(notificationClosed(uint, uint)));
}

DesktopNotificationCenter::~DesktopNotificationCenter() = default;

DesktopNotificationCenter& DesktopNotificationCenter::defaultCenter()
{
    static auto* center = new DesktopNotificationCenter(sessionBus());
    return *center;
}

void DesktopNotificationCenter::deliver(const UserNotification& notification)
{
    // The connection is tested first because without one interface() gives no object to ask.
    if (!bus_.isConnected() || !bus_.interface()->isServiceRegistered(serviceName))
        return;
    if (delegate_ && !delegate_->userNotificationCenterShouldPresent(*this, notification))
        return;
    QDBusMessage notify = QDBusMessage::createMethodCall(serviceName, path, serviceName, QStringLiteral("Notify"));
    // Id 0 asks for a new notification instead of replacing one, and -1 leaves the time on screen
    // to the server. Actions go as pairs of key and label, so this list holds a single action with
    // an empty label.
    notify << QStringLiteral("Velora") << uint(0) << QString() << notification.title << notification.informativeText
           << QStringList{defaultAction, QString()} << QVariantMap() << -1;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(notify), this);
    // The notification is captured by copy: the reply comes after deliver() has returned, when the
    // caller's may be gone.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, notification](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<uint> reply = *call;
        if (reply.isValid())
            delivered_.insert(reply.value(), notification);
        call->deleteLater();
    });
}

void DesktopNotificationCenter::removeDeliveredNotification(const UserNotification& notification)
{
    for (auto it = delivered_.begin(); it != delivered_.end(); ++it) {
        if (it->identifier != notification.identifier)
            continue;
        QDBusMessage close = QDBusMessage::createMethodCall(serviceName, path, serviceName,
                                                            QStringLiteral("CloseNotification"));
        close << it.key();
        bus_.asyncCall(close);
        // The entry goes at once, so the server's closing signal for this id finds nothing left to
        // remove. Returning right after keeps the loop off the erased iterator.
        delivered_.erase(it);
        return;
    }
}

bool DesktopNotificationCenter::fromServer() const
{
    // The match rule already names the server; a signal that slipped past it (a peer talking
    // to us directly) still has to come from the name's current owner.
    if (!calledFromDBus())
        return false;
    const QDBusReply<QString> owner = bus_.interface()->serviceOwner(serviceName);
    return owner.isValid() && message().service() == owner.value();
}

void DesktopNotificationCenter::actionInvoked(uint id, const QString& action)
{
    if (!fromServer())
        return;
    const auto found = delivered_.constFind(id);
    if (action != defaultAction || found == delivered_.constEnd() || !delegate_)
        return;
    delegate_->userNotificationCenterDidActivate(*this, *found);
}

void DesktopNotificationCenter::notificationClosed(uint id, uint)
{
    if (!fromServer())
        return;
    delivered_.remove(id);
}

} // namespace velora
