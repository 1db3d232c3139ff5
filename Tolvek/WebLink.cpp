#include "WebLink.h"

#include "Dictionary.h"
#include "SystemInfo.h"

#include <QStringList>

namespace velora::url {
namespace {
QString encoded(const QString& text)
{
    // The language list "en,de" travels with its comma as it is.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, ","));
}
} // namespace

Params defaultParams()
{
    return {
        {QStringLiteral("product"), QStringLiteral("Velora2")},
        {QStringLiteral("version"), appVersion()},
        {QStringLiteral("userName"), userName()},
        {QStringLiteral("os"), osVersion()},
        {QStringLiteral("lang"), preferredLanguage()},
    };
}

std::optional<QUrl> build(const QString& action, const Params& params)
{
    return build(action, params, defaultParams());
}

std::optional<QUrl> build(const QString& action, const Params& params, const Params& defaults)
{
    Params all = defaults;
    all.insert(QStringLiteral("action"), action);
    all = all + params;
    QStringList pairs;
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        pairs << encoded(it.key()) + QLatin1Char('=') + encoded(it.value());
    const QUrl link(QStringLiteral("https://" VELORA_LINK_HOST "/index.php?11&") + pairs.join(QLatin1Char('&')),
                    QUrl::StrictMode);
    if (!link.isValid())
        return std::nullopt;
    return link;
}

} // namespace velora::url
