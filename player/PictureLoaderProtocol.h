#pragma once

#include "Model/Image.h"
#include "player/Result.h"
#include "rx/Observable.h"

#include <QUrl>

namespace velora {

// An image whose pictures are in the picture cache, with the file of its original picture.
struct LoadedPicture {
    QUrl url;
    Image image;

    bool operator==(const LoadedPicture&) const = default;
};

// Brings the pictures of catalogue images into the picture cache, one image at a time, in the
// order asked.
class PictureLoaderProtocol {
public:
    virtual ~PictureLoaderProtocol() = default;

    // At most one result, then completion. A load cancelled while it runs stays silent; one
    // cancelled before it ran completes without a result. The outcome is kept for a subscriber
    // that comes after the load has ended. Failures arrive as results, never as errors.
    virtual rx::Observable<Result<LoadedPicture>> load(const Image& image) = 0;
    // The image's original picture when its file is whole in the cache: at most one result, then
    // completion, and nothing when it is not there. Never goes to the network, and waits for no
    // load: a read of the disk is not held behind a download.
    virtual rx::Observable<Result<LoadedPicture>> loadFromCache(const Image& image) = 0;
    // Cancels every load still waiting or running.
    virtual void cancelAll() = 0;
};

} // namespace velora
