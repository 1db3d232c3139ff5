#include "VeloraConst.h"

namespace velora {

QUrl VeloraConst::defaultBaseUrl()
{
    return QUrl(QStringLiteral("http://127.0.0.1:8470/"));
}

ApiTarget VeloraConst::target()
{
    QUrl base = QUrl(qEnvironmentVariable("VELORA_CATALOGUE_URL"), QUrl::StrictMode);
    const bool custom = base.isValid() && !base.host().isEmpty() &&
                        (base.scheme() == QLatin1String("http") || base.scheme() == QLatin1String("https"));
    if (!custom)
        base = defaultBaseUrl();
    if (!base.path().endsWith(QLatin1Char('/')))
        base.setPath(base.path() + QLatin1Char('/'));
    const QString text = base.toString();
    return {custom ? QStringLiteral("custom") : QStringLiteral("local"), base, text + QStringLiteral("share"),
            text + QStringLiteral("account")};
}

} // namespace velora
