#pragma once

#include <QByteArray>

namespace velora {

// Registers this device with the push service.
class NotificationService {
public:
    virtual ~NotificationService() = default;

    // Starts the registration of the device token and returns at once; fire-and-forget.
    virtual void registerUser(const QByteArray& token) = 0;
};

} // namespace velora
