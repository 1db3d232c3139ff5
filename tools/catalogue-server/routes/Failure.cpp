/*
 * Puts an error text into a one-field JSON object, sent with the status the caller picks.
 */
#include "Failure.h"

#include <QJsonObject>

namespace velora::catalogue::detail {

QHttpServerResponse failure(QHttpServerResponse::StatusCode status, const QString& text)
{
    return QHttpServerResponse(QJsonObject{{QStringLiteral("error"), text}}, status);
}

} // namespace velora::catalogue::detail
