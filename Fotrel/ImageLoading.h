#pragma once

#include "NetworkImageRequest.h"
#include "rx/Observable.h"

#include <QByteArray>
#include <QImage>

namespace velora {

// A downloaded picture: decoded for showing, and the bytes as they came for the picture cache.
struct DownloadedImage {
    QImage image;
    QByteArray data;

    bool operator==(const DownloadedImage&) const = default;
};

// Downloads what a network request points at.
class ImageLoading {
public:
    virtual ~ImageLoading() = default;
    // Cold: one DownloadedImage and completion, or an ImageLoadingError. Disposing it cancels
    // the transfer.
    virtual rx::Observable<DownloadedImage> download(const NetworkImageRequest& request) const = 0;
};

} // namespace velora
