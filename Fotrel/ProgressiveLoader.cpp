/*
 * Turns a picture request into one HTTP call for each subscription and hands the outcome to an
 * operation queue, where the status is checked and the body decoded. The subscriber gets one
 * picture followed by completion, or an error. The client's callbacks do no more than enqueue, so
 * decoding does not hold up the thread they arrive on.
 */
#include "ProgressiveLoader.h"

#include "ImageLoadingError.h"
#include "Tolvek/ImageDecoding.h"
#include "foundation/Console.h"

namespace velora {

namespace {

void deliver(const HttpResponse& response, const rx::AnyObserver<DownloadedImage>& observer)
{
    // An error page can be a picture too; it must not be shown or cached as the one asked for.
    if (!response.isSuccess()) {
        // The status text is wrapped as a network error, the same form a failed transfer takes in
        // download(), so a 404 and a lost connection reach the subscriber alike.
        observer.onError(std::make_exception_ptr(ImageLoadingError::networkError(
            std::make_exception_ptr(Error(QStringLiteral("HTTP status %1").arg(response.statusCode))))));
        return;
    }
    const QImage image = decodedPicture(response.body);
    if (image.isNull()) {
        observer.onError(std::make_exception_ptr(ImageLoadingError(ImageLoadingError::Code::undefined)));
        return;
    }
    // The body goes along undecoded, so the receiver also has the bytes as they were delivered.
    observer.onNext({image, response.body});
    observer.onCompleted();
}

} // namespace

std::shared_ptr<ProgressiveLoader> ProgressiveLoader::create(std::shared_ptr<HttpClient> session)
{
    return std::make_shared<ProgressiveLoader>(Passkey(), std::move(session));
}

ProgressiveLoader::ProgressiveLoader(Passkey, std::shared_ptr<HttpClient> session)
    : session_(std::move(session)), queue_(std::make_shared<dispatch::OperationQueue>())
{
    // Bounds the decoding, not the transfers: a request starts on subscription without waiting for
    // a place here.
    queue_->setMaxConcurrentOperationCount(4);
    queue_->setQualityOfService(dispatch::Qos::UserInitiated);
}

rx::Observable<DownloadedImage> ProgressiveLoader::download(const NetworkImageRequest& request) const
{
    using Stream = rx::Observable<DownloadedImage>;
    // Read when download() is called, so the stream needs only the URL and not the request.
    const QUrl url = request.url();
    if (url.isEmpty()) {
        console(QStringLiteral("Warning: Loader received invalid request ") + request.description());
        return Stream::error(std::make_exception_ptr(ImageLoadingError(ImageLoadingError::Code::urlNotFound)));
    }
    return Stream::create([weak = weak_from_this(), url](rx::AnyObserver<DownloadedImage> observer) {
        const auto self = weak.lock();
        if (!self) {
            observer.onCompleted();
            return rx::Disposable();
        }
        // Gathers the HTTP subscription and the queued operation's cancel, so one disposal covers
        // both stages. The callbacks hold the queue and not the loader.
        rx::CompositeDisposable task;
        // Every outcome is worked out on the queue; disposal skips one not yet started.
        const auto onQueue = [queue = self->queue_, task](std::function<void()> work) {
            const auto operation = queue->addOperation(std::move(work));
            task.insert(rx::Disposable::create([operation] { operation->cancel(); }));
        };
        HttpRequest httpRequest;
        httpRequest.url = url;
        task.insert(self->session_->request(httpRequest)
                        .subscribe(
                            [onQueue, observer](const HttpResponse& response) {
                                onQueue([response, observer] { deliver(response, observer); });
                            },
                            [onQueue, observer](std::exception_ptr error) {
                                onQueue([error, observer] {
                                    observer.onError(std::make_exception_ptr(ImageLoadingError::networkError(error)));
                                });
                            }));
        return task.asDisposable();
    });
}

} // namespace velora
