#include "LoadingOperation.h"

#include "Tolvek/ImageDecoding.h"
#include "player/PictureLoaderError.h"
#include "rx/Observable.h"

#include <QBuffer>
#include <QImageReader>

namespace velora {

namespace {

// An error page, or anything else that is not a picture, must never land in the cache as one.
QByteArray pictureBody(const HttpResponse& response, const QUrl& url)
{
    if (!response.isSuccess())
        throw PictureLoaderError::networkError(
            std::make_exception_ptr(Error(QStringLiteral("HTTP status %1").arg(response.statusCode))), url);
    QBuffer buffer;
    buffer.setData(response.body);
    QImageReader reader(&buffer);
    // A header that reads is not enough: a picture too large to decode could never be shown.
    if (!reader.canRead() || !fitsDecodingLimit(reader))
        throw PictureLoaderError::networkError(std::make_exception_ptr(Error(QStringLiteral("the answer is not a picture"))), url);
    return response.body;
}

} // namespace

LoadingOperation::LoadingOperation(Image image, std::shared_ptr<HttpClient> session, std::shared_ptr<CachoryProtocol> storage,
                                   rx::AnyObserver<Result<LoadedPicture>> completion)
    : image_(std::move(image)), session_(std::move(session)), storage_(std::move(storage)), completion_(std::move(completion))
{
    // The queue finishes an operation cancelled before it ran without calling main().
    setCompletionBlock([this] {
        bool ran;
        {
            std::lock_guard lock(mutex_);
            ran = running_;
        }
        if (!ran)
            completion_.onCompleted();
    });
}

void LoadingOperation::main()
{
    bool start;
    {
        std::lock_guard lock(mutex_);
        start = !isCancelled();
        running_ = start;
        ended_ = !start;
    }
    if (!start) {
        finish();
        return;
    }
    const std::weak_ptr<LoadingOperation> weak = weak_from_this();
    const auto work = rx::zip(picture(Image::Kind::original, PictureType::original), picture(Image::Kind::medium, PictureType::medium),
                              picture(Image::Kind::small, PictureType::small))
                          .subscribe(
                              [weak](const std::tuple<QUrl, QUrl, QUrl>& files) {
                                  if (const auto self = weak.lock())
                                      self->conclude(Result<LoadedPicture>::success({std::get<0>(files), self->image_}));
                              },
                              [weak](std::exception_ptr error) {
                                  if (const auto self = weak.lock())
                                      self->conclude(Result<LoadedPicture>::failure(std::move(error)));
                              },
                              [weak] {
                                  if (const auto self = weak.lock())
                                      self->conclude(std::nullopt);
                              });
    {
        std::lock_guard lock(mutex_);
        if (!ended_) {
            work_ = work;
            return;
        }
    }
    work.dispose();
}

void LoadingOperation::cancelLoad()
{
    cancel();
    rx::Disposable work;
    {
        std::lock_guard lock(mutex_);
        if (!running_ || ended_)
            return;
        ended_ = true;
        work = std::exchange(work_, {});
    }
    finish();
    work.dispose();
}

void LoadingOperation::conclude(const std::optional<Result<LoadedPicture>>& outcome)
{
    rx::Disposable work;
    {
        std::lock_guard lock(mutex_);
        if (ended_)
            return;
        ended_ = true;
        work = std::exchange(work_, {});
    }
    if (outcome)
        completion_.onNext(*outcome);
    completion_.onCompleted();
    finish();
    work.dispose();
}

// The cached file, or the picture downloaded and stored under the same size class.
rx::Observable<QUrl> LoadingOperation::picture(Image::Kind kind, PictureType type) const
{
    return storage_->url(image_.id(), type)
        .flatMapLatest([image = image_, kind, type, session = session_, storage = storage_](const std::optional<QUrl>& cached) {
            if (cached)
                return rx::Observable<QUrl>::just(*cached);
            const QUrl remote = image.url(kind);
            if (remote.isEmpty())
                return rx::Observable<QUrl>::error(std::make_exception_ptr(PictureLoaderError::imageURLNotFound(kind)));
            // The cache has said why once already; the load ends without a result, so that the
            // caller neither reports nor retries it, and the next round tries again.
            if (storage->lacksRoom())
                return rx::Observable<QUrl>::empty();
            HttpRequest request;
            request.url = remote;
            return session->request(request)
                .map([remote](const HttpResponse& response) { return pictureBody(response, remote); })
                .flatMap([storage, id = image.id(), type](const QByteArray& body) { return storage->add(body, id, type); });
        });
}

} // namespace velora
