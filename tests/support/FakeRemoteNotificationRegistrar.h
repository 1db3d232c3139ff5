/*
 * Stands in for the system's notification registration, so a test can start from a chosen set of
 * types and then check both the resulting set and the calls that led to it.
 */
#pragma once

#include "Workers/RemoteNotificationRegistrar.h"

#include <QStringList>

namespace velora::test {

// Keeps the registration in memory and records each call as "register <types>" or "unregister".
class FakeRemoteNotificationRegistrar final : public RemoteNotificationRegistrar {
public:
    // The starting types are not logged; calls begins empty.
    explicit FakeRemoteNotificationRegistrar(RemoteNotificationTypes types = {}) : types_(types) {}

    RemoteNotificationTypes enabledRemoteNotificationTypes() const override { return types_; }
    void registerForRemoteNotificationTypes(RemoteNotificationTypes types) override
    {
        // Replaces the earlier types instead of adding to them.
        types_ = types;
        // The types are logged as their combined flag number.
        calls.append(QStringLiteral("register %1").arg(types.toInt()));
    }
    void unregisterForRemoteNotifications() override
    {
        types_ = {};
        calls.append(QStringLiteral("unregister"));
    }

    QStringList calls;

private:
    RemoteNotificationTypes types_;
};

} // namespace velora::test
