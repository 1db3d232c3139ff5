#pragma once

#include "ImageRequest.h"
#include "rx/Observable.h"

#include <QImage>
#include <memory>

namespace velora {

class Fotrel;

// A request bound to the manager that will run it; what views hold and start. Equal when the
// requests are, whatever the managers.
class ManagedImageRequest {
public:
    ManagedImageRequest(ImageRequestPtr request, std::shared_ptr<const Fotrel> manager);

    const ImageRequestPtr& request() const { return request_; }
    const std::shared_ptr<const Fotrel>& manager() const { return manager_; }

    ManagedImageRequest with(const Size& size) const;
    ManagedImageRequest with(ImageProcessorPtr processor) const;
    // The manager's run() without failures: a view shows no image rather than an error.
    rx::Observable<QImage> start() const;

    bool operator==(const ManagedImageRequest& other) const { return *request_ == *other.request_; }

private:
    ImageRequestPtr request_;
    std::shared_ptr<const Fotrel> manager_;
};

} // namespace velora
