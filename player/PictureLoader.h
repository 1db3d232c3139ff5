#pragma once

#include "Cachory/CachoryProtocol.h"
#include "dispatch/OperationQueue.h"
#include "foundation/HttpClient.h"
#include "player/PictureLoaderProtocol.h"

#include <memory>
#include <mutex>
#include <vector>

namespace velora {

class LoadingOperation;

// Loads the original, medium and small pictures of each image into the shared picture cache,
// downloading only what the cache lacks, and reports the original's file. Loads run strictly one
// after another; inside one load the three size classes proceed side by side. Results arrive on
// whichever queue finished the last piece of work. Any thread may call.
class PictureLoader final : public PictureLoaderProtocol {
public:
    PictureLoader(std::shared_ptr<CachoryProtocol> storage, std::shared_ptr<HttpClient> session);
    // Cancels every load.
    ~PictureLoader() override;
    PictureLoader(const PictureLoader&) = delete;
    PictureLoader& operator=(const PictureLoader&) = delete;

    rx::Observable<Result<LoadedPicture>> load(const Image& image) override;
    rx::Observable<Result<LoadedPicture>> loadFromCache(const Image& image) override;
    void cancelAll() override;

private:
    std::shared_ptr<CachoryProtocol> storage_;
    std::shared_ptr<HttpClient> session_;
    dispatch::OperationQueue operationQueue_;
    std::mutex mutex_;
    // The operations not yet finished, so that cancelAll() can stop the running one.
    std::vector<std::weak_ptr<LoadingOperation>> operations_;
};

} // namespace velora
