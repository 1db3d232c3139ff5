/*
 * Turns presses on one image cell into writes to the repository, the queue and the router. The
 * favourite and Roll presses are throttled and joined with the latest stored state, which decides
 * between adding and removing; a selection becomes a route made of the two ids. A press does not
 * write isFavorited_ or isRolled_ itself: both are fed by the repository and the queue. The
 * callbacks capture copies of ids and services instead of this, so they do not lean on the view
 * model's lifetime.
 */
#include "CollectionItemViewModel.h"

#include "Analytics/TrackerService.h"
#include "Analytics/TrackerServiceProtocol.h"
#include "Model/Collection.h"
#include "Model/Image.h"
#include "Preferences/Preferences.h"
#include "Rate/UI/RaterProtocol.h"
#include "account/SharingSource.h"
#include "data/Queries/Queries.h"
#include "data/Repository/RepositoryProtocol.h"
#include "foundation/Reachability.h"
#include "navigation/RouterProtocol.h"
#include "player/QueueServiceProtocol.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"

namespace velora {

namespace {

std::shared_ptr<SharingSource> imageSharing(const Collection& collection, const Image& image, const ExploreServices& services)
{
    const auto& slug = collection.segment().slug();
    // The shared content carries the collection's slug next to the image's, so without it there is
    // no source, and the controller turns the cell's share button off.
    if (!slug)
        return nullptr;
    return std::make_shared<SharingSource>(
        SharingSource::Content::img({image.id(), image.slug()}, {collection.id(), slug}),
        TrackerService::Source::collectionScreen, services.tracker);
}

} // namespace

CollectionItemViewModel::CollectionItemViewModel(const Collection& collection, const Image& image,
                                                 const ExploreServices& services)
    : imgId_(image.id())
    , clnId_(collection.id())
    , services_(services)
    , isFavorited_(rx::asDriver(services.repository->exists<Image>(ImageQuery::isLiked(image.id())), false))
    , isRolled_(rx::asDriver(services.queueService->exists(collection.id(), image.id()), false))
    , sharingSource_(imageSharing(collection, image, services))
    , attributes_(image.id(), std::nullopt, image, services.fotrel)
{
    const auto main = rx::Schedulers::main();
    const QVariantMap meta = TrackerService::Source(TrackerService::Source::collectionScreen).meta();

    // The press sends the opposite of the latest favourite state: with false stored, true goes to
    // both the tracker and the repository.
    likeSubject_.asObservable()
        .throttle(pressThrottle, main, false)
        .withLatestFrom(isFavorited_.asObservable(), [](rx::Unit, bool favorited) { return !favorited; })
        .subscribe([tracker = services.tracker, like = services.repository->like(clnId_, imgId_), clnId = clnId_,
                    imgId = imgId_](bool value) {
            tracker->send(TrackerService::Like{TrackerService::Source::collectionScreen, clnId, imgId, value});
            like.onNext(value);
        })
        .disposed(disposeBag_);

    selected()
        .asObservable()
        .throttle(pressThrottle, main, false)
        .map([imgId = imgId_, clnId = clnId_](rx::Unit) { return Route::image(imgId, clnId); })
        .subscribe(services.router->moveNext())
        .disposed(disposeBag_);

    // Membership is asked for this image within this collection, so the same press either removes
    // or appends.
    addToRoll_.asObservable()
        .throttle(pressThrottle, main, false)
        .withLatestFrom(services.queueService->exists(clnId_, imgId_), [](rx::Unit, bool rolled) { return rolled; })
        .subscribe([remove = services.queueService->removeImgId(clnId_, imgId_, meta),
                    append = services.queueService->appendImgId(clnId_, imgId_, meta), preferences = services.preferences,
                    rater = services.rater](bool rolled) {
            if (rolled) {
                remove.onNext({});
                return;
            }
            append.onNext({});
            // Only an append gets here. The counter rises first, say from 4 to 5, and the rater is
            // asked after that.
            preferences->setNumberOfSetImage(preferences->numberOfSetImage() + 1);
            rater->promptIfAllCriteriaMet();
        })
        .disposed(disposeBag_);
}

// disposeBag_ is the last member declared, so it is destroyed first and ends the subscriptions
// while the subjects still exist.
CollectionItemViewModel::~CollectionItemViewModel() = default;

rx::Observable<bool> CollectionItemViewModel::reachable() const
{
    return services_.reachability->changes().startWith(services_.reachability->isReachable());
}

} // namespace velora
