#pragma once

#include "UserNotificationCenter.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QHash>
#include <QObject>

namespace velora {

// The program's notifications on the desktop's notification server
// (org.freedesktop.Notifications). A click on a notification's body reaches the delegate; the
// server's signals count only when they come from the name's owner. Without a server nothing is
// shown and nothing fails. Main thread only.
class DesktopNotificationCenter final : public QObject, public QDBusContext, public UserNotificationCenter {
    Q_OBJECT
public:
    static const QString serviceName;

    explicit DesktopNotificationCenter(QDBusConnection bus);
    ~DesktopNotificationCenter() override;

    // The program's centre on the session bus.
    static DesktopNotificationCenter& defaultCenter();

    // Not owned.
    void setDelegate(UserNotificationCenterDelegate* delegate) { delegate_ = delegate; }

    void deliver(const UserNotification& notification);
    void removeDeliveredNotification(const UserNotification& notification) override;
    QList<UserNotification> deliveredNotifications() const { return delivered_.values(); }

private slots:
    void actionInvoked(uint id, const QString& action);
    void notificationClosed(uint id, uint reason);

private:
    bool fromServer() const;

    QDBusConnection bus_;
    UserNotificationCenterDelegate* delegate_ = nullptr;
    QHash<uint, UserNotification> delivered_;
};

} // namespace velora
