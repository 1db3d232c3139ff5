/*
 * Turns a device token into one JSON POST. registerUser() first asks endpoint() for the address
 * and gives up when it is empty; otherwise it fills the body from the settings and the token and
 * hands the request to the HTTP client, keeping the subscription in the service's bag. Both
 * settings are read again for each registration, so a changed value counts from the next call.
 */
#include "OneSignalNotificationService.h"

#include "foundation/Console.h"
#include "foundation/DefaultsStore.h"
#include "foundation/EndpointPolicy.h"
#include "foundation/HttpClient.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace velora {

const QString OneSignalNotificationService::baseUrlKey = QStringLiteral("OneSignalBaseURL");
const QString OneSignalNotificationService::appIDKey = QStringLiteral("OneSignalAppID");
const QUrl OneSignalNotificationService::defaultBaseUrl(QStringLiteral("https://onesignal.com"));
// Issued by the push service for the product; the desktop build is not enrolled.
const QString OneSignalNotificationService::defaultAppID = QStringLiteral("00000000-0000-0000-0000-000000000000");

OneSignalNotificationService::OneSignalNotificationService(std::shared_ptr<HttpClient> client,
                                                           std::shared_ptr<DefaultsStore> defaults)
    : client_(std::move(client)), defaults_(std::move(defaults))
{
}

QString OneSignalNotificationService::appID() const
{
    return defaults_->value<QString>(appIDKey).value_or(defaultAppID);
}

// Two lowercase hex digits per byte: the bytes 0x0A 0xFF become "0aff".
QString OneSignalNotificationService::stringToken(const QByteArray& token)
{
    return QString::fromLatin1(token.toHex());
}

QUrl OneSignalNotificationService::endpoint() const
{
    const auto configured = defaults_->value<QString>(baseUrlKey);
    // Only an absent setting takes the default. A malformed one stays an invalid URL, because
    // StrictMode does not repair it.
    QUrl base = configured ? QUrl(*configured, QUrl::StrictMode) : defaultBaseUrl;
    if (!isSecureOrLocal(base)) {
        console(QStringLiteral("Push registration is not sent: %1 must be an https URL, or http to this machine")
                    .arg(baseUrlKey));
        return {};
    }
    base.setPath(QStringLiteral("/api/v1/players"));
    return base;
}

void OneSignalNotificationService::registerUser(const QByteArray& token)
{
    HttpRequest request;
    request.url = endpoint();
    // endpoint() has already logged the reason.
    if (request.url.isEmpty())
        return;
    request.method = "POST";
    request.headers = {{"Content-Type", "application/json"}};
    const QJsonObject body{{QStringLiteral("app_id"), appID()},
                           {QStringLiteral("identifier"), stringToken(token)},
                           {QStringLiteral("device_type"), 9},
                           {QStringLiteral("test_type"), 2}};
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request.timeout = std::chrono::seconds(60);
    // Once sent to some host, the token goes nowhere else.
    request.followsRedirects = false;
    client_->request(std::move(request)).subscribe([](const HttpResponse&) {}, [](std::exception_ptr) {}).disposed(requests_);
}

} // namespace velora
