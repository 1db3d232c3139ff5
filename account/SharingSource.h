#pragma once

#include "Analytics/TrackerService.h"

#include <QString>
#include <memory>
#include <optional>

namespace velora {

namespace kit {
class SharingServicePicker;
class SharingServiceDelegate;
}
class TrackerServiceProtocol;

// Stand-in: shares one picture of a collection through the kit's picker; missing: the share
// text and link of the sharing issue (the picker offers the collection and image names only),
// and reporting the chosen service to the tracker.
class SharingSource {
public:
    struct Content {
        struct Identity {
            QString id;
            std::optional<QString> slug;
        };
        static Content img(Identity image, Identity cln) { return Content{std::move(image), std::move(cln)}; }
        Identity image;
        Identity cln;
    };

    SharingSource(Content content, TrackerService::Source source, std::shared_ptr<TrackerServiceProtocol> client);

    const Content& content() const { return content_; }
    TrackerService::Source source() const { return source_; }
    std::unique_ptr<kit::SharingServicePicker> sharingPicker(kit::SharingServiceDelegate* delegate = nullptr) const;

private:
    Content content_;
    TrackerService::Source source_;
    std::shared_ptr<TrackerServiceProtocol> client_;
};

} // namespace velora
