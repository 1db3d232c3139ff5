#pragma once

#include <QUrl>

namespace velora {

// Whether requests may go to `url`: https to any host, or plain http to this machine only.
bool isSecureOrLocal(const QUrl& url);

} // namespace velora
