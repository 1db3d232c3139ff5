/*
 * Builds the message and link for a collection or an image and answers the callbacks of the picker
 * that offers them. A picker from sharingPicker has this object as its delegate, so the object
 * supplies the service list, with Copy Link first, and turns the choice into a share event. A
 * service delegate given by the caller is kept under the picker's address until the choice is
 * handled or the picker is destroyed. The variant in the content decides the wording, the link's
 * path and the ids in the event.
 */
#include "SharingSource.h"

#include "Analytics/TrackerServiceProtocol.h"
#include "Networking/VeloraConst.h"
#include "kit/Image.h"
#include "kit/Localized.h"
#include "kit/Pasteboard.h"
#include "kit/RectEdge.h"
#include "kit/SharingService.h"

#include <QWidget>

namespace velora {

namespace {

QString pathName(const SharingSource::Content::Identity& identity)
{
    return identity.slug.value_or(identity.id);
}

// One path component each: "/", "?", "#", "%" and the rest a path cannot hold are encoded, so
// an id or slug never adds a segment, a query or a fragment.
QUrl appending(QUrl url, const QStringList& names)
{
    QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
    for (const QString& name : names) {
        // Adds a separator only where one is lacking, so base paths "/s" and "/s/" both give
        // "/s/name".
        if (!path.endsWith('/'))
            path += '/';
        path += QUrl::toPercentEncoding(name);
    }
    // The path is already encoded, with "a/b" as "a%2Fb"; TolerantMode reads such escapes as they
    // are, where DecodedMode would encode the percent sign again.
    url.setPath(QString::fromLatin1(path), QUrl::TolerantMode);
    return url;
}

} // namespace

SharingSource::SharingSource(Content content, TrackerService::Source source, std::shared_ptr<TrackerServiceProtocol> client)
    : content_(std::move(content)), client_(std::move(client)), source_(source)
{
}

SharingSource::~SharingSource() = default;

QString SharingSource::body() const
{
    if (std::holds_alternative<Content::Img>(content_.value))
        return kit::localized(QStringLiteral(
            "Hey, I found this image and I thought you might like it.\nClick on the link below to check it out."));
    return kit::localized(QStringLiteral(
        "Hey, I found this collection and I thought you might like it.\nClick on the link below to check it out."));
}

QUrl SharingSource::link() const
{
    const QUrl sharePath(VeloraConst::target().sharePath);
    // An image is addressed within its collection, so the collection's name comes first in the
    // path.
    if (const auto* image = std::get_if<Content::Img>(&content_.value))
        return appending(sharePath, {pathName(image->cln), pathName(image->img)});
    return appending(sharePath, {pathName(std::get<Content::Cln>(content_.value).cln)});
}

std::unique_ptr<kit::SharingServicePicker> SharingSource::sharingPicker(std::shared_ptr<kit::SharingServiceDelegate> delegate)
{
    auto picker = std::make_unique<kit::SharingServicePicker>(
        QList<QVariant>{QVariant(body()), QVariant(link().toString(QUrl::FullyEncoded))});
    if (delegate) {
        const kit::SharingServicePicker* key = picker.get();
        delegates_[key] = std::move(delegate);
        // With guard_ as context the connection ends with this source; guard_ is the last member
        // and so is destroyed first, while delegates_ still exists. The key is only compared,
        // never dereferenced, as the picker is being destroyed by then. Dropping the entry also
        // keeps a later picker at the same address from inheriting the delegate.
        QObject::connect(picker.get(), &QObject::destroyed, &guard_, [this, key] { delegates_.erase(key); });
    }
    picker->setDelegate(this);
    return picker;
}

kit::SharingServicePicker* SharingSource::showPicker(QWidget* shareButton)
{
    static const char* const property = "velora.sharingPicker";
    // A button without an earlier picker yields null, which delete ignores.
    delete shareButton->property(property).value<QObject*>();
    kit::SharingServicePicker* picker = sharingPicker().release();
    // Ownership passes from the released pointer to the button, so the caller only borrows the
    // result, until the next call for this button or the button's end.
    picker->setParent(shareButton);
    shareButton->setProperty(property, QVariant::fromValue<QObject*>(picker));
    picker->show(shareButton->rect(), shareButton, kit::RectEdge::MaxY);
    return picker;
}

QList<std::shared_ptr<kit::SharingService>> SharingSource::sharingServicesForItems(
    kit::SharingServicePicker&, const QList<QVariant>&, QList<std::shared_ptr<kit::SharingService>> proposed)
{
    const QString subject = kit::localized(QStringLiteral("I think you\u2019ll like this wallpaper"));
    QList<std::shared_ptr<kit::SharingService>> services{makeCopyLink()};
    for (const auto& service : proposed) {
        // A null entry stays in the list but takes no subject.
        if (service)
            service->setSubject(subject);
        services << service;
    }
    return services;
}

kit::SharingServiceDelegate* SharingSource::delegateForSharingService(kit::SharingServicePicker& picker, kit::SharingService&)
{
    const auto found = delegates_.find(&picker);
    return found == delegates_.end() ? nullptr : found->second.get();
}

void SharingSource::didChooseSharingService(kit::SharingServicePicker& picker, kit::SharingService* service)
{
    // The kit asks for the chosen service's delegate and performs right after this call, in the
    // same turn; the entry goes once that is done.
    const kit::SharingServicePicker* key = &picker;
    // Queued on guard_, so the erase is dropped if this source is destroyed before the event loop
    // reaches it.
    QMetaObject::invokeMethod(&guard_, [this, key] { delegates_.erase(key); }, Qt::QueuedConnection);
    // Without a chosen service the entry is still forgotten, but no event is sent.
    if (!service)
        return;
    // Starts as a collection share and is changed below for an image. The ids sent are the plain
    // ones, while the link prefers slugs.
    TrackerService::Share share{TrackerService::Item::collection, source_, link(), service->title(), {}, std::nullopt};
    if (const auto* image = std::get_if<Content::Img>(&content_.value)) {
        share.item = TrackerService::Item::image;
        share.clnId = image->cln.id;
        share.imgId = image->img.id;
    } else {
        share.clnId = std::get<Content::Cln>(content_.value).cln.id;
    }
    client_->send(share);
}

std::shared_ptr<kit::SharingService> SharingSource::makeCopyLink() const
{
    return std::make_shared<kit::SharingService>(
        kit::localized(QStringLiteral("Copy Link")), kit::imageNamed(QStringLiteral("Copy_share")), QIcon(),
        [link = link()] {
            kit::Pasteboard& pasteboard = kit::Pasteboard::general();
            pasteboard.clearContents();
            pasteboard.writeObjects({QVariant(link)});
        });
}

} // namespace velora
