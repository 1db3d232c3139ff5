#include "EndpointPolicy.h"

#include <QHostAddress>

namespace velora {

bool isSecureOrLocal(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    const QString host = url.host();
    const bool loopback =
        host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback();
    return url.scheme() == QLatin1String("http") && loopback;
}

} // namespace velora
