#include "VeloraConst.h"

#include "foundation/Console.h"

#include <QMutex>

namespace velora {

namespace {

// The address is read at every use; an unusable one is reported once, not at every read.
void reportUnusable(const QString& value, const QUrl& fallback)
{
    static QMutex mutex;
    static QString reported;
    const QMutexLocker lock(&mutex);
    if (value == reported)
        return;
    reported = value;
    console(QStringLiteral("VELORA_CATALOGUE_URL is not an http or https URL; the catalogue at %1 is used")
                .arg(fallback.toString()));
}

} // namespace

QUrl VeloraConst::defaultBaseUrl()
{
    return QUrl(QStringLiteral("http://127.0.0.1:8470/"));
}

ApiTarget VeloraConst::target()
{
    const QString value = qEnvironmentVariable("VELORA_CATALOGUE_URL");
    QUrl base = QUrl(value, QUrl::StrictMode);
    const bool custom = base.isValid() && !base.host().isEmpty() &&
                        (base.scheme() == QLatin1String("http") || base.scheme() == QLatin1String("https"));
    if (!custom) {
        base = defaultBaseUrl();
        if (!value.isEmpty())
            reportUnusable(value, base);
    }
    if (!base.path().endsWith(QLatin1Char('/')))
        base.setPath(base.path() + QLatin1Char('/'));
    const QString text = base.toString();
    return {custom ? QStringLiteral("custom") : QStringLiteral("local"), base, text + QStringLiteral("share"),
            text + QStringLiteral("account")};
}

} // namespace velora
