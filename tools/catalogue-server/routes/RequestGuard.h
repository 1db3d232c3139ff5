#pragma once

#include <QString>
#include <optional>

class QHttpServerRequest;

namespace velora::catalogue {

// Why a request to the server on loopback port `port` is refused before any route sees it, or
// none. The Host must be a loopback name or address with that port: a page of another site that
// rebinds its name to 127.0.0.1 still names its own host. A request that may change something
// (anything but GET and HEAD) that a page sends must come from a page of the same origin.
std::optional<QString> refusal(const QHttpServerRequest& request, quint16 port);

} // namespace velora::catalogue
