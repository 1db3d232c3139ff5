#pragma once

#include "NotificationService.h"

#include "rx/DisposeBag.h"

#include <QString>
#include <QUrl>
#include <memory>

namespace velora {

class DefaultsStore;
class HttpClient;

// One POST per device token to the push service's device registration; the answer, its status
// and any failure are ignored and nothing is retried. The service's address and the program's
// identifier there are settings without a registered fallback, so the remote configuration
// cannot move them; an address that is not https (or http to this machine) sends nothing.
class OneSignalNotificationService final : public NotificationService {
public:
    // The defaults keys of the service's scheme, host and port, and of the application id.
    static const QString baseUrlKey;
    static const QString appIDKey;
    static const QUrl defaultBaseUrl;
    static const QString defaultAppID;

    OneSignalNotificationService(std::shared_ptr<HttpClient> client, std::shared_ptr<DefaultsStore> defaults);

    // The setting, else the default.
    QString appID() const;

    void registerUser(const QByteArray& token) override;

private:
    static QString stringToken(const QByteArray& token);
    QUrl endpoint() const;

    std::shared_ptr<HttpClient> client_;
    std::shared_ptr<DefaultsStore> defaults_;
    // Requests under way; each one ends with the service.
    rx::DisposeBag requests_;
};

} // namespace velora
