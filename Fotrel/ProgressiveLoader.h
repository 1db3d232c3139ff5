#pragma once

#include "ImageLoading.h"
#include "dispatch/OperationQueue.h"
#include "foundation/HttpClient.h"

#include <memory>

namespace velora {

// Downloads catalogue pictures whole over the HTTP client, then decodes them on its own queue,
// at most four at a time. Only an answer with a 2xx status whose body decodes within the
// decoding limit is a picture.
class ProgressiveLoader final : public ImageLoading, public std::enable_shared_from_this<ProgressiveLoader> {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    static std::shared_ptr<ProgressiveLoader> create(std::shared_ptr<HttpClient> session);

    ProgressiveLoader(Passkey, std::shared_ptr<HttpClient> session);

    // Holds the loader weakly: subscribed after the loader is gone, it completes empty.
    rx::Observable<DownloadedImage> download(const NetworkImageRequest& request) const override;

private:
    std::shared_ptr<HttpClient> session_;
    std::shared_ptr<dispatch::OperationQueue> queue_;
};

} // namespace velora
