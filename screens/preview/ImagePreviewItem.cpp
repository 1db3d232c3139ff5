/*
 * Joins one picture of a collection to the services that act on it. The constructor does all the
 * wiring: states such as liked or in the Roll come in from the services as drivers, while requests
 * from the view enter through subjects and are passed on to the router, repository, queue or
 * overlay manager. Neighbours and ids are fixed at construction, so a step does not change this
 * item but sends the router a route to another image. Some subscriptions hold the services by
 * reference, so the services must outlive the item.
 */
#include "ImagePreviewItem.h"

#include "Analytics/TrackerService.h"
#include "Analytics/TrackerServiceProtocol.h"
#include "ImagePreviewViewController.h"
#include "ImagePreviewViewModel.h"
#include "OverlayWindowManager.h"
#include "Preferences/Preferences.h"
#include "Rate/UI/RaterProtocol.h"
#include "Service/DIProtocol.h"
#include "account/SharingSource.h"
#include "data/Queries/Queries.h"
#include "data/Repository/RepositoryProtocol.h"
#include "foundation/Reachability.h"
#include "kit/Localized.h"
#include "navigation/Route.h"
#include "navigation/RouterProtocol.h"
#include "player/QueuePlayerProtocol.h"
#include "player/QueueServiceProtocol.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"

namespace velora {

namespace {

using Source = TrackerService::Source;

// An image without an author gives no author at all, and a source that cannot be opened as a web
// page is dropped by Source::make.
ImageMetaInfoViewModel metaInfo(const Image& image)
{
    std::optional<ImageMetaInfoViewModel::Author> author;
    if (image.author())
        author = ImageMetaInfoViewModel::Author{image.author()->name, image.author()->page};
    return ImageMetaInfoViewModel(author, ImageMetaInfoViewModel::Source::make(image.source()), image.tags());
}

QString title(const Image& image)
{
    if (!image.author())
        return {};
    // The translated text must keep the %@ mark, or the name would not appear in it.
    return kit::localized(QStringLiteral("Image by %@")).replace(QStringLiteral("%@"), image.author()->name);
}

// The full-screen preview and the small one report as different events; slided is true when the
// image was reached by a step.
TrackerService::Event previewEvent(ImagePreviewMode mode, const QString& clnId, const QString& imgId, bool slided)
{
    if (mode == ImagePreviewMode::fullscreen)
        return TrackerService::ImagePreview{clnId, imgId, slided};
    return TrackerService::SmallImagePreview{clnId, imgId, slided};
}

} // namespace

// Steps wrap around at both ends. With 5 images, index 0 leads to 4 and 1, index 2 to 1 and 3,
// index 4 to 3 and 0. A single image is a start whose two neighbours are both itself. The count
// must be at least 1, since 0 would give a left of -1.
ImagePreviewItem::Place ImagePreviewItem::place(int index, int count)
{
    if (index <= 0)
        return {Location::start, count - 1, index == count - 1 ? 0 : index + 1};
    if (index >= count - 1)
        return {Location::end, index - 1, 0};
    return {Location::middle, index - 1, index + 1};
}

ImagePreviewItem::ImagePreviewItem(const Image& image, const Collection& collection, int index, int count,
                                   rx::Observable<QString> idSource, ImagePreviewMode mode, DIProtocol& services)
    : id_(image.id())
    , index_(index)
    , location_(place(index, count).location)
    , componentModel_(title(image), std::nullopt, image, services.fotrel())
    , metaInfoViewModel_(metaInfo(image))
    , metaInfoButtonEnabled_(image.author().has_value() || image.source().has_value() || !image.tags().isEmpty())
    , favoriting_(services.repository()->exists<Image>(ImageQuery::isLiked(image.id())), false)
    , queueing_(services.queueService()->exists(collection.id(), image.id()), false)
    , paperState_(services.queuePlayer()->paperState(collection.id(), image.id()), PaperState::notInRoll)
    , favoriteAvailable_(rx::Observable<bool>::deferred([reachability = services.reachability()] {
                             // Deferred, so reachability is read when someone subscribes, not when
                             // the item is built. With no reachability service the catalogue
                             // counts as reachable.
                             if (!reachability)
                                 return rx::Observable<bool>::just(true);
                             return reachability->changes().startWith(reachability->isReachable());
                         }).distinctUntilChanged(),
                         true)
{
    const QString clnId = collection.id();
    const QString imgId = image.id();
    const QVariantMap meta = Source(Source::preview).meta();
    auto tracker = services.tracker();

    // The same request opens the overlay from the small preview and closes it from the full-screen
    // one.
    expand_.asObservable()
        .subscribe([&services, mode, imgId, clnId, idSource](const rx::Unit&) {
            auto manager = services.overlayManager();
            if (mode == ImagePreviewMode::fullscreen) {
                manager->close();
                return;
            }
            manager->overlayViewController([&services, imgId, clnId, idSource](const desktop::Screen&) {
                auto viewModel = std::make_shared<ImagePreviewViewModel>(imgId, clnId, ImagePreviewMode::fullscreen, services);
                // The overlay's view model follows the ids of idSource; the subscription sits in
                // that model's own bag and so ends with it, not with this item.
                idSource.subscribe(viewModel->imgId()).disposed(viewModel->disposeBag());
                return std::static_pointer_cast<kit::ViewController>(std::make_shared<ImagePreviewViewController>(viewModel));
            });
        })
        .disposed(disposeBag_);

    const Place target = place(index, count);
    // The neighbour's id is looked up here, while the item is being built, so count must match the
    // number of images in the collection. The returned handler keeps just that id.
    const auto go = [&services, tracker, mode, clnId, images = collection.images()](int position) {
        return [&services, tracker, mode, clnId, id = images.at(std::size_t(position)).id()](const rx::Unit&) {
            services.router()->moveNext().onNext(Route::image(id, clnId));
            tracker->send(previewEvent(mode, clnId, id, true));
        };
    };
    left_.asObservable().subscribe(go(target.left)).disposed(disposeBag_);
    right_.asObservable().subscribe(go(target.right)).disposed(disposeBag_);

    // The first tap of a 300 ms window passes and the others are dropped, so a double click does
    // not like and unlike at once. The new value is the opposite of the latest known state: liked
    // gives false, which goes to both the tracker and the repository.
    favorited_.asObservable()
        .throttle(std::chrono::milliseconds(300), rx::Schedulers::main(), false)
        .withLatestFrom(favoriting_.asObservable())
        .map([](bool liked) { return !liked; })
        .subscribe([tracker, like = services.repository()->like(clnId, imgId), clnId, imgId](bool value) {
            tracker->send(TrackerService::Like{Source::preview, clnId, imgId, value});
            like.onNext(value);
        })
        .disposed(disposeBag_);

    if (collection.segment().slug())
        sharingSource_ = std::make_shared<SharingSource>(
            SharingSource::Content::img({imgId, image.slug()}, {clnId, collection.segment().slug()}), Source::preview,
            tracker);

    // The count goes up first, so the rater judges with this image included. Adding to the Roll
    // and setting the desktop use it; removing does not.
    const auto countAndPrompt = [preferences = services.preferences(), rater = services.rater()] {
        preferences->setNumberOfSetImage(preferences->numberOfSetImage() + 1);
        rater->promptIfAllCriteriaMet();
    };
    // Shared, so one press reads the Roll state once and takes one branch. With two separate
    // readings, a removal could already have changed the state when the second is made, and the
    // image would be added again.
    const auto inRoll = queued_.asObservable().withLatestFrom(services.queueService()->exists(clnId, imgId)).share();
    inRoll.filter([](bool exists) { return exists; })
        .subscribe([remove = services.queueService()->removeImgId(clnId, imgId, meta)](bool) { remove.onNext({}); })
        .disposed(disposeBag_);
    inRoll.filter([](bool exists) { return !exists; })
        .subscribe([append = services.queueService()->appendImgId(clnId, imgId, meta), countAndPrompt](bool) {
            append.onNext({});
            countAndPrompt();
        })
        .disposed(disposeBag_);

    desktoped_.asObservable()
        .subscribe([set = services.queueService()->set(clnId, imgId, meta), countAndPrompt](const QString& screen) {
            set.onNext(screen);
            countAndPrompt();
        })
        .disposed(disposeBag_);
}

// The dispose bag is declared last and so destroyed first: the subscriptions end while the
// subjects and drivers still exist.
ImagePreviewItem::~ImagePreviewItem() = default;

} // namespace velora
