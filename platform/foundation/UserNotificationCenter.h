#pragma once

#include <QString>

namespace velora {

// A notification the program shows on the desktop.
struct UserNotification {
    // The program's own name for it.
    QString identifier;
    QString title;
    QString informativeText;
};

class UserNotificationCenter;

// Hears of the user's answers to the program's notifications.
class UserNotificationCenterDelegate {
public:
    virtual ~UserNotificationCenterDelegate() = default;
    // Whether the notification is shown at all.
    virtual bool userNotificationCenterShouldPresent(UserNotificationCenter& center, const UserNotification& notification) = 0;
    // The user clicked the notification.
    virtual void userNotificationCenterDidActivate(UserNotificationCenter& center, const UserNotification& notification) = 0;
};

// The desktop's list of the program's delivered notifications.
class UserNotificationCenter {
public:
    virtual ~UserNotificationCenter() = default;
    virtual void removeDeliveredNotification(const UserNotification& notification) = 0;
};

} // namespace velora
