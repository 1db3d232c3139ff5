/*
 * Looks a name up among the compiled-in texts and parses its HTML against the folder it came from.
 */
#include "RichText.h"

#include "resources/Resources.h"

#include <QFile>

namespace velora::kit {

std::optional<AttributedString> richTextResource(const QString& name)
{
    resources::load();
    QString base = name;
    if (base.endsWith(QLatin1String(".rtfd")))
        base.chop(5);
    // A slash or two dots could lead out of the text folder, so such names count as absent.
    if (base.isEmpty() || base.contains(QLatin1Char('/')) || base.contains(QLatin1String("..")))
        return std::nullopt;
    const QString folder = QStringLiteral("/text/") + base + QStringLiteral(".rtfd/");
    QFile file(QLatin1Char(':') + folder + QStringLiteral("index.html"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("qrc"));
    // The trailing slash makes relative references resolve inside the folder.
    url.setPath(folder);
    return AttributedString::html(QString::fromUtf8(file.readAll()), url);
}

} // namespace velora::kit
