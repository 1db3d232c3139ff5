/*
 * Matches page addresses against lists of origins and turns the JSON text of a page's message into
 * a map, refusing what is too large or of the wrong shape.
 */
#include "account/WebViewModelProtocol.h"

#include "foundation/EndpointPolicy.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace velora {

namespace {

constexpr qsizetype maxMessageSize = 64 * 1024;

// An https address without a port thus equals one naming 443. Other schemes, such as qrc, give -1
// on both sides and still match.
int defaultPort(const QString& scheme)
{
    if (scheme == QLatin1String("https"))
        return 443;
    if (scheme == QLatin1String("http"))
        return 80;
    return -1;
}

} // namespace

bool isOfOrigin(const QUrl& url, const QList<QUrl>& origins)
{
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    for (const QUrl& origin : origins)
        if (origin.scheme() == url.scheme() && origin.host() == url.host() &&
            origin.port(defaultPort(origin.scheme())) == url.port(defaultPort(url.scheme())))
            return true;
    return false;
}

bool hasAllowedOrigin(const QUrl& url, const QList<QUrl>& origins)
{
    // The origin alone says nothing of who serves it: another user may hold the port now.
    return isOfOrigin(url, origins) && mayReach(url);
}

std::optional<QVariantMap> webMessage(const QByteArray& json)
{
    // Measured before parsing: 65536 bytes are still accepted, one more is refused.
    if (json.size() > maxMessageSize)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // A "body" holding an object passes, a "body" holding a number refuses the whole message; an
    // empty object passes.
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!it.value().isObject())
            return std::nullopt;
    return object.toVariantMap();
}

} // namespace velora
