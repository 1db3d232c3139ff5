#pragma once

#include <QString>

namespace velora {

// A notification the program delivered to the desktop.
struct UserNotification {
    QString identifier;
};

// The desktop's list of the program's delivered notifications.
class UserNotificationCenter {
public:
    virtual ~UserNotificationCenter() = default;
    virtual void removeDeliveredNotification(const UserNotification& notification) = 0;
};

// Hears of the user's answers to delivered notifications.
class UserNotificationCenterDelegate {
public:
    virtual ~UserNotificationCenterDelegate() = default;
    virtual bool userNotificationCenterShouldPresent(UserNotificationCenter& center, const UserNotification& notification) = 0;
    // The user clicked the notification.
    virtual void userNotificationCenterDidActivate(UserNotificationCenter& center, const UserNotification& notification) = 0;
};

} // namespace velora
