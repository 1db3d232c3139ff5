/*
 * Derives all that a collection screen shows from the repository's collection stream, the
 * reachability and the queue's status. The constructor sets up the source streams first, then the
 * drivers that depend on them, and last the subscriptions that turn presses into writes. Presses
 * are joined with the latest stored state to choose between adding and removing, and the result
 * comes back through the same streams. The remaining drivers are put together on request from
 * collection_ and reachable_.
 */
#include "CollectionViewModel.h"

#include "Analytics/TrackerService.h"
#include "Analytics/TrackerServiceProtocol.h"
#include "Preferences/Preferences.h"
#include "Rate/UI/RaterProtocol.h"
#include "UI/Appearance.h"
#include "account/SharingSource.h"
#include "data/Queries/Queries.h"
#include "data/Repository/EventOperators.h"
#include "data/Repository/RepositoryProtocol.h"
#include "foundation/Reachability.h"
#include "player/Existence.h"
#include "player/QueueServiceProtocol.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"
#include "screens/explore/BackOnAppearance.h"
#include "screens/explore/ComponentModels.h"
#include "screens/explore/EventValues.h"
#include "screens/explore/PlaceholderVisibility.h"

namespace velora {

CollectionViewModel::CollectionViewModel(QString clnId) : CollectionViewModel(std::move(clnId), ExploreServices::shared()) {}

CollectionViewModel::CollectionViewModel(QString clnId, ExploreServices services)
    : clnId_(std::move(clnId)), services_(std::move(services))
{
    const auto main = rx::Schedulers::main();
    const auto& reachability = services_.reachability;
    // Only reports of true pass the predicate, so losing the connection triggers nothing.
    const auto reachableAgain = trigger(reachability->changes(), [](bool reachable) { return reachable; });
    // Every status but null counts as being in the Roll, partial membership included. A press on a
    // collection with only some of its images queued therefore removes.
    const auto rollState = services_.queueService->status(clnId_, std::nullopt).map([](Existence existence) {
        return existence != Existence::null;
    });

    showBackOnAppearance(onscreen_.asObservable().filter([](bool shown) { return shown; }).map([](bool) { return rx::Unit(); }),
                         services_.appearance)
        .disposed(disposeBag_);

    // share(1) keeps the last value for those who subscribe later, which the drivers built on
    // request rely on.
    reachable_ = reachability->changes().startWith(reachability->isReachable()).share(1);
    // This must be assigned before the drivers below are made: collectionValues() reads
    // collection_ at the call, and until here that is a stream that never emits.
    collection_ = services_.repository->collection(clnId_, false, reachableAgain);

    // Each new value of the collection builds a fresh view model for every image, in the
    // collection's order. No images give an empty list.
    elements_ = rx::asDriver(collectionValues().map([services = services_](const Collection& collection) {
                                 Elements items;
                                 items.reserve(collection.images().size());
                                 for (const Image& image : collection.images())
                                     items.push_back(std::make_shared<ItemViewModel>(collection, image, services));
                                 return items;
                             }),
                             Elements{});
    // Without a slug the driver carries a null pointer instead of staying silent, so the share
    // button can be disabled.
    sharingSource_ = rx::asDriver(collectionValues().map([tracker = services_.tracker](const Collection& collection) {
                                      const auto& slug = collection.segment().slug();
                                      if (!slug)
                                          return std::shared_ptr<SharingSource>();
                                      return std::make_shared<SharingSource>(SharingSource::Content::cln({collection.id(), slug}),
                                                                             TrackerService::Source::collectionScreen, tracker);
                                  }),
                                  std::shared_ptr<SharingSource>());
    isFavorited_ = rx::asDriver(services_.repository->exists<Collection>(CollectionQuery::isLiked(clnId_)), false);
    isRolled_ = rx::asDriver(rollState, false);

    likeSubject_.asObservable()
        .throttle(pressThrottle, main, false)
        .withLatestFrom(isFavorited_.asObservable(), [](rx::Unit, bool favorited) { return !favorited; })
        .subscribe([tracker = services_.tracker, like = services_.repository->like(clnId_), clnId = clnId_](bool value) {
            tracker->send(TrackerService::Like{TrackerService::Source::collectionScreen, clnId, std::nullopt, value});
            like.onNext(value);
        })
        .disposed(disposeBag_);

    const QVariantMap meta = TrackerService::Source(TrackerService::Source::collectionScreen).meta();
    // The status is joined before the throttle, unlike for the favourite above. A press made
    // before any status has come is dropped there and does not open the 300 ms window.
    addToRoll_.asObservable()
        .withLatestFrom(rollState, [](rx::Unit, bool rolled) { return rolled; })
        .throttle(pressThrottle, main, false)
        .subscribe([remove = services_.queueService->removeLiked(clnId_, std::nullopt, meta),
                    append = services_.queueService->appendLiked(clnId_, std::nullopt, meta),
                    preferences = services_.preferences, rater = services_.rater](bool rolled) {
            if (rolled) {
                remove.onNext({});
                return;
            }
            append.onNext({});
            // A removal has returned by now, so only additions count: adding a collection takes 2
            // to 3, removing it leaves 3.
            preferences->setNumberOfAddedCollections(preferences->numberOfAddedCollections() + 1);
            rater->promptIfAllCriteriaMet();
        })
        .disposed(disposeBag_);
}

CollectionViewModel::~CollectionViewModel() = default;

rx::Observable<Collection> CollectionViewModel::collectionValues() const
{
    return nextValues(collection_);
}

// The lambda captures the manager alone, so the driver does not refer back to the view model.
rx::Driver<std::optional<ComponentModel>> CollectionViewModel::attributes() const
{
    return rx::asDriver(collectionValues().map([fotrel = services_.fotrel](const Collection& collection) {
                            return std::optional<ComponentModel>(componentModel(collection, fotrel));
                        }),
                        std::optional<ComponentModel>());
}

// combineLatest waits for both sides, so it yields nothing before the first collection. After
// that, reachable with 12 images gives true, while reachable with 0 images or offline with 12
// gives false.
rx::Driver<bool> CollectionViewModel::isAddToRollAvailable() const
{
    const auto hasImages = collectionValues().map([](const Collection& collection) { return collection.count() > 0; });
    return rx::asDriver(rx::combineLatest(reachable_, hasImages, [](bool reachable, bool any) { return reachable && any; }),
                        true);
}

rx::Driver<bool> CollectionViewModel::isPlaceholderHidden() const
{
    const auto hasImages = collectionValues().map([](const Collection& collection) { return collection.count() > 0; });
    // placeholderHidden takes a function that returns the stream, not the stream itself, hence the
    // small lambda.
    return rx::asDriver(placeholderHidden(reachable_, [hasImages] { return hasImages; }).share(1), false);
}

} // namespace velora
