/*
 * Shares a list of variants by mail or browser, or by running a caller's handler. Services from
 * named() carry an action that receives the items and can fail; those built through the
 * constructor carry a handler that does neither. perform() runs either kind between the delegate's
 * two calls and returns a failure for the caller to show.
 */
#include "SharingService.h"

#include "kit/Image.h"
#include "kit/Localized.h"
#include "kit/Workspace.h"

#include <QStringList>
#include <QUrl>

namespace velora::kit {

namespace {

// One line per item. Anything convertible to a string counts, so a number 42 gives "42"; other
// items are skipped.
QString textOf(const QList<QVariant>& items)
{
    QStringList lines;
    for (const QVariant& item : items) {
        if (item.metaType() == QMetaType::fromType<QUrl>())
            lines << item.toUrl().toString();
        else if (item.canConvert<QString>())
            lines << item.toString();
    }
    return lines.join(QLatin1Char('\n'));
}

// Subject and body are encoded whole, so nothing in them adds fields to the mail; a line break
// of the body travels as CR LF, as mail links require.
QUrl mailto(const QString& subject, const QString& body)
{
    QString lines = body;
    // Existing CR LF pairs are reduced to LF first, or they would end up as CR CR LF.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    const QByteArray query = "subject=" + QUrl::toPercentEncoding(subject) + "&body=" + QUrl::toPercentEncoding(lines);
    // The query is already percent-encoded ("A & B" is "A%20%26%20B"), so it is taken as encoded
    // and not escaped a second time.
    return QUrl::fromEncoded("mailto:?" + query, QUrl::StrictMode);
}

QUrl firstWebLink(const QList<QVariant>& items)
{
    for (const QVariant& item : items) {
        // A text counts only when the whole of it parses as a URL; a link among other words is
        // passed over.
        const QUrl url = item.metaType() == QMetaType::fromType<QUrl>() ? item.toUrl()
                                                                          : QUrl(item.toString(), QUrl::StrictMode);
        if (url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) &&
            !url.host().isEmpty())
            return url;
    }
    return {};
}

} // namespace

SharingService::SharingService(const QString& title, const QIcon& image, const QIcon& alternateImage, Handler handler)
    : title_(title), image_(image), alternateImage_(alternateImage), handler_(std::move(handler))
{
}

std::shared_ptr<SharingService> SharingService::named(Name name)
{
    switch (name) {
    case Name::ComposeEmail: {
        auto service = std::make_shared<SharingService>(QStringLiteral("Email"), imageNamed(QStringLiteral("Email_share")), QIcon(), Handler());
        // The service comes in as an argument because capturing its own shared pointer would keep
        // it alive forever. The subject is read when performing, so one set after named() still
        // counts.
        service->action_ = [](SharingService& self, const QList<QVariant>& items) -> std::optional<Failure> {
            if (Workspace::shared().open(mailto(self.subject_, textOf(items))))
                return std::nullopt;
            return Failure{localized(QStringLiteral("No mail program could be opened.")), {}};
        };
        return service;
    }
    case Name::OpenInBrowser: {
        auto service = std::make_shared<SharingService>(QStringLiteral("Open in Browser"), QIcon(), QIcon(), Handler());
        service->action_ = [](SharingService&, const QList<QVariant>& items) -> std::optional<Failure> {
            const QUrl link = firstWebLink(items);
            if (!link.isEmpty() && Workspace::shared().open(link))
                return std::nullopt;
            // The detail stays empty when the items held no link, and names the link when opening
            // it failed.
            return Failure{localized(QStringLiteral("The page could not be opened.")),
                           link.isEmpty() ? QString()
                                          : localized(QStringLiteral("No web browser could be started for %1."))
                                                .arg(link.toDisplayString())};
        };
        return service;
    }
    }
    return nullptr;
}

bool SharingService::canPerform(const QList<QVariant>& items) const
{
    // A handler ignores the items and so takes any. For the others this checks only that there is
    // text: the browser service accepts plain words here and then fails in perform().
    return handler_ || !textOf(items).isEmpty();
}

std::optional<SharingService::Failure> SharingService::perform(const QList<QVariant>& items)
{
    if (delegate_)
        delegate_->willShareItems(*this, items);
    std::optional<Failure> failure;
    if (action_)
        failure = action_(*this, items);
    else if (handler_)
        handler_();
    // A handler cannot report failure, so running it counts as shared.
    if (!failure && delegate_)
        delegate_->didShareItems(*this, items);
    return failure;
}

} // namespace velora::kit
