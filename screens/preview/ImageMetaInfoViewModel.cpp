#include "ImageMetaInfoViewModel.h"

namespace velora {

std::optional<ImageMetaInfoViewModel::Source> ImageMetaInfoViewModel::Source::make(const std::optional<QString>& source)
{
    if (!source)
        return std::nullopt;
    const QString& text = *source;
    const QUrl parsed(text, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.isEmpty())
        return std::nullopt;

    if (parsed.scheme().isEmpty()) {
        // A bare domain: as a relative URL it could not open, so it becomes its https address.
        QUrl url;
        url.setScheme(QStringLiteral("https"));
        url.setHost(text, QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty())
            return std::nullopt;
        return Source{text, url};
    }
    const QString scheme = parsed.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || parsed.host().isEmpty())
        return std::nullopt;
    // Qt keeps hosts in lower case, so an upper-case prefix goes as well.
    QString title = parsed.host();
    title.remove(QStringLiteral("images."));
    return Source{title, parsed};
}

} // namespace velora
