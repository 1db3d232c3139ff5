#pragma once

#include "ImageRequest.h"
#include "ManagedImageRequest.h"
#include "rx/Observable.h"

#include <QImage>
#include <memory>

namespace velora {

// The image manager: every picture a screen shows is requested through it.
class Fotrel : public std::enable_shared_from_this<Fotrel> {
public:
    virtual ~Fotrel() = default;

    // Cold: one image and completion, completion alone, or a failure.
    virtual rx::Observable<QImage> run(const ImageRequestPtr& request) const = 0;

    // The request bound to this manager.
    ManagedImageRequest managed(ImageRequestPtr request) const;
};

} // namespace velora
