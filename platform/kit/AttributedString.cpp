/*
 * Keeps plain text or HTML source and builds a new QTextDocument from it on each request. The html
 * factory parses the markup once to derive the plain string, so string and isEmpty serve styled
 * text too.
 */
#include "AttributedString.h"

#include <QFile>
#include <QTextDocument>

namespace velora::kit {

namespace {

// Nothing outside the program's resources is read while laying out styled text.
class ResourceDocument final : public QTextDocument {
public:
    QVariant loadResource(int type, const QUrl& name) override
    {
        // With the base "qrc:/help/index.html", the name "a.png" resolves to "qrc:/help/a.png" and
        // is opened as ":/help/a.png". Any other scheme yields an empty result.
        const QUrl resolved = baseUrl().resolved(name);
        if (resolved.scheme() != QLatin1String("qrc"))
            return {};
        QFile file(QLatin1Char(':') + resolved.path());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // Kept, so the next layout does not read it again.
        const QVariant data = file.readAll();
        addResource(type, name, data);
        return data;
    }
};

} // namespace

AttributedString AttributedString::plain(const QString& text)
{
    AttributedString result;
    result.string_ = text;
    return result;
}

AttributedString AttributedString::html(const QString& html, const QUrl& base)
{
    AttributedString result;
    result.html_ = html;
    result.base_ = base;
    // Must be set before document is called below, which otherwise would take the still empty
    // plain string.
    result.styled_ = true;
    result.string_ = result.document()->toPlainText();
    return result;
}

std::unique_ptr<QTextDocument> AttributedString::document() const
{
    auto document = std::make_unique<ResourceDocument>();
    document->setDocumentMargin(0);
    if (styled_) {
        // Set before the HTML, since parsing it may already load style sheets by relative name.
        document->setBaseUrl(base_);
        document->setHtml(html_);
    } else {
        document->setPlainText(string_);
    }
    return document;
}

} // namespace velora::kit
