/*
 * Writes texts and URLs to the clipboard through Qt and reads them back from there, holding no
 * copy of its own.
 */
#include "Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace velora::kit {

Pasteboard& Pasteboard::general()
{
    static Pasteboard pasteboard;
    return pasteboard;
}

void Pasteboard::clearContents()
{
    QGuiApplication::clipboard()->clear();
}

bool Pasteboard::writeObjects(const QList<QVariant>& objects)
{
    QStringList texts;
    QList<QUrl> urls;
    for (const QVariant& object : objects) {
        if (object.metaType() == QMetaType::fromType<QUrl>()) {
            const QUrl url = object.toUrl();
            urls.append(url);
            texts.append(url.toString());
        } else if (object.metaType() == QMetaType::fromType<QString>()) {
            texts.append(object.toString());
        }
    }
    // Each accepted object has added a text, so no texts means nothing usable; the clipboard then
    // keeps what it had.
    if (texts.isEmpty())
        return false;
    auto* data = new QMimeData;
    if (!urls.isEmpty())
        data->setUrls(urls);
    // One URL and one string give a URI list of one entry and a text of two lines.
    data->setText(texts.join(QLatin1Char('\n')));
    // The clipboard takes ownership of the data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    return true;
}

QString Pasteboard::string() const
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText() ? data->text() : QString();
}

QList<QUrl> Pasteboard::urls() const
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasUrls() ? data->urls() : QList<QUrl>();
}

} // namespace velora::kit
