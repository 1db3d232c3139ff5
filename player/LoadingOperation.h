#pragma once

#include "Cachory/CachoryProtocol.h"
#include "dispatch/Operation.h"
#include "foundation/HttpClient.h"
#include "player/PictureLoaderProtocol.h"
#include "rx/AnyObserver.h"
#include "rx/Disposable.h"

#include <memory>
#include <mutex>

namespace velora {

// The load of one image, run by the picture loader's operation queue: the original, medium and
// small pictures are looked up in the cache side by side, and what is missing is downloaded
// into it. The operation holds its queue slot until the three are there, one fails, or it is
// cancelled. It ends once: with a result and completion; with completion alone when it was
// cancelled before it ran, or when the cache lacks room for a picture it would download; or
// silently when it was cancelled while running.
class LoadingOperation final : public dispatch::Operation, public std::enable_shared_from_this<LoadingOperation> {
public:
    LoadingOperation(Image image, std::shared_ptr<HttpClient> session, std::shared_ptr<CachoryProtocol> storage,
                     rx::AnyObserver<Result<LoadedPicture>> completion);

    bool isAsynchronous() const override { return true; }

    // Operation::cancel() cannot stop work already running, so the loader cancels through this:
    // it marks the operation cancelled and, when it runs, ends it at once and abandons its
    // requests.
    void cancelLoad();

protected:
    void main() override;

private:
    rx::Observable<QUrl> picture(Image::Kind kind, PictureType type) const;
    // Ends the running work once; an empty outcome completes without a result.
    void conclude(const std::optional<Result<LoadedPicture>>& outcome);

    const Image image_;
    const std::shared_ptr<HttpClient> session_;
    const std::shared_ptr<CachoryProtocol> storage_;
    const rx::AnyObserver<Result<LoadedPicture>> completion_;

    std::mutex mutex_;
    bool running_ = false;
    bool ended_ = false;
    rx::Disposable work_;
};

} // namespace velora
