/*
 * Turns an image request into a stream of one finished picture. run() sorts requests by type; a
 * network request goes through processed(), which keeps processed results in memory, then fetch(),
 * which adds the wait for reachability, then fetchOnce(), which asks the picture cache and falls
 * back to download(). The stream callbacks hold the manager weakly, so a pending picture does not
 * keep it alive. Downloads are stored on the side by keep(), whose subscriptions stay in writes_
 * until they end or the manager is destroyed.
 */
#include "DefaultFotrel.h"

#include "BundleImageRequest.h"
#include "ImageLoadingError.h"
#include "Tolvek/ImageDecoding.h"
#include "foundation/Console.h"
#include "foundation/HttpError.h"
#include "rx/Schedulers.h"

namespace velora {

const std::string DefaultFotrel::workQueueLabel = "com.oxlune.velora.fotrel.work";

namespace {

using Stream = rx::Observable<QImage>;

PictureType pictureType(Image::Kind kind)
{
    switch (kind) {
    case Image::Kind::original: return PictureType::original;
    case Image::Kind::small: return PictureType::small;
    case Image::Kind::medium: return PictureType::medium;
    case Image::Kind::large: return PictureType::large;
    }
    return PictureType::original;
}

Stream failure(ImageLoadingError::Code code)
{
    return Stream::error(std::make_exception_ptr(ImageLoadingError(code)));
}

// The transfer got no answer: the server could not be reached, as opposed to one that answered
// with something other than the picture.
bool unanswered(const std::exception_ptr& failure)
{
    // An exception_ptr can only be inspected by rethrowing it, so this unwraps twice: first the
    // ImageLoadingError, then the HttpError it carries. Anything else at either level counts as
    // answered.
    try {
        std::rethrow_exception(failure);
    } catch (const ImageLoadingError& error) {
        if (error.code() != ImageLoadingError::Code::networkError || !error.underlying())
            return false;
        try {
            std::rethrow_exception(error.underlying());
        } catch (const HttpError& transfer) {
            return transfer.kind() == HttpError::Kind::transport || transfer.kind() == HttpError::Kind::timeout;
        } catch (...) {
            return false;
        }
    } catch (...) {
        return false;
    }
}

// `once` again at every failure that got no answer, each time the catalogue is reachable again.
Stream againOnReturn(const Stream& once, const rx::Observable<bool>& reachableChanges)
{
    return once.catchError([once, reachableChanges](std::exception_ptr failure) {
        // Other failures go on to the subscriber unchanged, since waiting for the server would not
        // cure them.
        if (!unanswered(failure))
            return Stream::error(failure);
        // take(1) ties one retry to one return of the server; without it, each later return would
        // start another fetch. The retry is wrapped again, so it can wait any number of times.
        return reachableChanges.filter([](bool reachable) { return reachable; })
            .take(1)
            .flatMap([once, reachableChanges](bool) { return againOnReturn(once, reachableChanges); });
    });
}

} // namespace

std::shared_ptr<DefaultFotrel> DefaultFotrel::create(std::shared_ptr<const ImageLoading> loader,
                                                     std::shared_ptr<const CachoryProtocol> storage,
                                                     qint64 memoryCostLimit, std::shared_ptr<Reachability> reachability)
{
    // make_shared needs a public constructor, and the private Passkey keeps outside code from
    // calling it. Every instance is therefore owned by a shared_ptr, which weakSelf() depends on.
    return std::make_shared<DefaultFotrel>(Passkey(), std::move(loader), std::move(storage), memoryCostLimit,
                                           std::move(reachability));
}

DefaultFotrel::DefaultFotrel(Passkey, std::shared_ptr<const ImageLoading> loader,
                             std::shared_ptr<const CachoryProtocol> storage, qint64 memoryCostLimit,
                             std::shared_ptr<Reachability> reachability)
    : loader_(std::move(loader)), storage_(std::move(storage)), reachability_(std::move(reachability)), cache_(memoryCostLimit),
      workScheduler_(rx::Schedulers::serial(workQueueLabel))
{
}

DefaultFotrel::~DefaultFotrel()
{
    // Ends the subscriptions that keep() started and that have not finished yet.
    writes_.dispose();
}

rx::Observable<QImage> DefaultFotrel::run(const ImageRequestPtr& request) const
{
    // The type is settled when run() is called, but the work is deferred, so each subscription
    // looks in the caches afresh.
    if (const auto network = std::dynamic_pointer_cast<const NetworkImageRequest>(request)) {
        return Stream::deferred([weak = weakSelf(), network] {
            const auto self = weak.lock();
            if (!self) {
                console(QStringLiteral("Warning: Fotrel used after deinit"));
                return Stream::empty();
            }
            return self->processed(*network);
        });
    }
    if (const auto bundle = std::dynamic_pointer_cast<const BundleImageRequest>(request)) {
        return Stream::deferred([name = bundle->name()] {
            const QImage image(QStringLiteral(":/images/") + name);
            // A null image stands for a resource that is absent or cannot be decoded; both are
            // reported as urlNotFound.
            return image.isNull() ? failure(ImageLoadingError::Code::urlNotFound) : Stream::just(image);
        });
    }
    // Reached by any other request type and by a null request, as both casts then give null.
    return failure(ImageLoadingError::Code::malformedImage);
}

std::weak_ptr<const DefaultFotrel> DefaultFotrel::weakSelf() const
{
    // shared_from_this() comes from the Fotrel base and yields that type; the cast back holds
    // because this object is a DefaultFotrel.
    return std::static_pointer_cast<const DefaultFotrel>(shared_from_this());
}

rx::Observable<QImage> DefaultFotrel::processed(const NetworkImageRequest& request) const
{
    if (request.processors().empty())
        return fetch(request);
    const QString key = request.cacheKey();
    if (const auto image = cache_.image(key))
        return Stream::just(*image);
    // observeOn must come before map, or the processors would run on whichever thread delivered
    // the picture. Two runs that miss on the same key at once both fetch and process; the later
    // insert replaces the earlier.
    return fetch(request).observeOn(workScheduler_).map([weak = weakSelf(), processors = request.processors(), key](const QImage& image) {
        QImage result = image;
        // Each processor takes the previous one's output, in the order in which their keys were
        // joined into the cache key. A resize followed by a circular mask thus masks the resized
        // picture.
        for (const auto& processor : processors)
            result = processor->process(result);
        // If the manager is gone, the result is still delivered and merely not remembered.
        if (const auto self = weak.lock())
            self->cache_.insert(key, result);
        return result;
    });
}

rx::Observable<QImage> DefaultFotrel::fetch(const NetworkImageRequest& request) const
{
    // A request without an image completes with no picture instead of failing, and the functions
    // further down rely on this check when they dereference request.image().
    if (!request.image()) {
        console(QStringLiteral("Warning: Fotrel received invalid request ") + request.description());
        return Stream::empty();
    }
    const Stream once = fetchOnce(request);
    return reachability_ ? againOnReturn(once, reachability_->changes()) : once;
}

// The picture cache first; a missing file, or one that no longer decodes, is downloaded again.
rx::Observable<QImage> DefaultFotrel::fetchOnce(const NetworkImageRequest& request) const
{
    // Deferred, so that download() is called only when the picture cache has nothing to show.
    const auto network = Stream::deferred([weak = weakSelf(), request] {
        const auto self = weak.lock();
        return self ? self->download(request) : Stream::empty();
    });
    return storage_->url(request.image()->id(), pictureType(request.kind()))
        .map([](const std::optional<QUrl>& file) { return file ? decodedPicture(file->toLocalFile()) : QImage(); })
        .flatMap([network](const QImage& image) { return image.isNull() ? network : Stream::just(image); });
}

rx::Observable<QImage> DefaultFotrel::download(const NetworkImageRequest& request) const
{
    return loader_->download(request).map(
        [weak = weakSelf(), id = request.image()->id(), type = pictureType(request.kind())](const DownloadedImage& downloaded) {
            // Stored under the same id and size class that fetchOnce() looks up, so the next run
            // can find it.
            if (const auto self = weak.lock())
                self->keep(self->storage_->add(downloaded.data, id, type));
            return downloaded.image;
        });
}

// Runs a picture-cache write to its end without delaying the image; its outcome does not
// matter, as a picture that failed to be stored is simply downloaded again next time.
void DefaultFotrel::keep(const rx::Observable<QUrl>& write) const
{
    rx::CompositeDisposable lifetime;
    // Registered before subscribing, because a write may end during the subscribe call itself. Its
    // remove() would otherwise run before the entry existed, and the entry would then stay until
    // the manager is destroyed.
    const auto key = writes_.insert(lifetime);
    const auto observer = rx::AnyObserver<QUrl>::withEventHandler([writes = writes_, key](const rx::Event<QUrl>& event) {
        // Completion and failure both release the entry; the file's URL is ignored.
        if (event.isStopEvent())
            writes.remove(key);
    });
    write.subscribeWithin(observer.observer(), lifetime);
}

} // namespace velora
