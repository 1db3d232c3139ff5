#include "SharingSource.h"

#include "kit/SharingServicePicker.h"

namespace velora {

SharingSource::SharingSource(Content content, TrackerService::Source source, std::shared_ptr<TrackerServiceProtocol> client)
    : content_(std::move(content)), source_(source), client_(std::move(client))
{
}

std::unique_ptr<kit::SharingServicePicker> SharingSource::sharingPicker(kit::SharingServiceDelegate*) const
{
    const QString text = content_.cln.slug.value_or(content_.cln.id) + QLatin1Char('/')
                         + content_.image.slug.value_or(content_.image.id);
    return std::make_unique<kit::SharingServicePicker>(QList<QVariant>{text});
}

} // namespace velora
