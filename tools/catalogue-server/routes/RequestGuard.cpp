/*
 * Checks a request's Host and, for methods other than GET and HEAD, its Origin, and gives back the
 * text of the first check that fails. The Origin is compared with the Host already accepted, so
 * the Host check has to come first.
 */
#include "RequestGuard.h"

#include <QHostAddress>
#include <QHttpServerRequest>

namespace velora::catalogue {

namespace {

bool isLoopbackHost(const QByteArray& host, quint16 port)
{
    const qsizetype colon = host.lastIndexOf(':');
    // A port is required: "localhost" has no colon, and in "[::1]" the last colon belongs to the
    // address.
    if (colon <= 0 || host.endsWith(']'))
        return false;
    bool numeric = false;
    const uint named = host.mid(colon + 1).toUInt(&numeric);
    if (!numeric || named != port)
        return false;
    QByteArray name = host.left(colon);
    if (name.startsWith('[') && name.endsWith(']'))
        name = name.mid(1, name.size() - 2);
    else if (name.contains(':'))
        return false;
    if (name.compare("localhost", Qt::CaseInsensitive) == 0)
        return true;
    // A name that is no IP address parses to a null one and is refused.
    const QHostAddress address(QString::fromLatin1(name));
    return !address.isNull() && address.isLoopback();
}

} // namespace

std::optional<QString> refusal(const QHttpServerRequest& request, quint16 port)
{
    const QByteArray host = request.value("Host").trimmed();
    if (!isLoopbackHost(host, port))
        return QStringLiteral("this server answers only for its loopback address and port");
    const bool changes = request.method() != QHttpServerRequest::Method::Get &&
                         request.method() != QHttpServerRequest::Method::Head;
    const QByteArray origin = request.value("Origin").trimmed();
    // A request without an Origin passes.
    if (changes && !origin.isEmpty() && origin.compare("http://" + host, Qt::CaseInsensitive) != 0)
        return QStringLiteral("a page of another origin cannot send this");
    return std::nullopt;
}

} // namespace velora::catalogue
