#pragma once

#include <QHttpServerResponse>
#include <QString>

namespace velora::catalogue::detail {

// An answer of the protocol telling what failed: {"error": text}.
QHttpServerResponse failure(QHttpServerResponse::StatusCode status, const QString& text);

} // namespace velora::catalogue::detail
