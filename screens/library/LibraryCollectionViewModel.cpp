/*
 * Derives the collection screen's streams from one repository query and turns presses into
 * repository, Roll and tracking calls. collection_ feeds the header model, the sharing source and,
 * combined with the edit state, the sections. Item actions come back through actionsSubject_ and
 * reach the repository as like changes. The constructor's subscriptions copy the services and the
 * id they need instead of capturing the model, and disposeBag_ ends them.
 */
#include "LibraryCollectionViewModel.h"

#include "LikeReport.h"

#include "Analytics/TrackerServiceProtocol.h"
#include "Preferences/Preferences.h"
#include "Preferences/RxPreferences.h"
#include "Rate/UI/RaterProtocol.h"
#include "UI/Appearance.h"
#include "account/SharingSource.h"
#include "data/Queries/Queries.h"
#include "data/Repository/EventOperators.h"
#include "data/Repository/RepositoryProtocol.h"
#include "foundation/Reachability.h"
#include "kit/Image.h"
#include "player/QueueServiceProtocol.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"
#include "screens/explore/ComponentModels.h"
#include "screens/explore/EventValues.h"
#include "screens/explore/PlaceholderVisibility.h"

namespace velora {

// Takes the services from the shared container; the other constructor lets the caller supply them.
LibraryCollectionViewModel::LibraryCollectionViewModel(QString id)
    : LibraryCollectionViewModel(std::move(id), ScreenServices::container())
{
}

LibraryCollectionViewModel::LibraryCollectionViewModel(QString id, ScreenServices services)
    : id_(std::move(id)), services_(std::move(services))
{
    const auto& s = services_;
    // If one of these services is missing, nothing below is set up and the streams keep their
    // default members. The router and fotrel are not required here.
    if (!s.repository || !s.reachability || !s.tracker || !s.queueService || !s.preferences || !s.rater
        || !s.appearance)
        return;

    const auto reachable = _reachable();
    // Any status other than null counts as being in the Roll.
    const auto inRoll = s.queueService->status(id_, true).map([](Existence existence) {
        return existence != Existence::null;
    });
    // Results move to the main scheduler before anything is derived from them, since the derived
    // streams end in widgets.
    collection_ = nextValues(s.repository->collection(id_, true, trigger(reachable, [](bool up) { return up; })))
                      .observeOn(rx::Schedulers::main());

    queueing_ = rx::asDriver(inRoll, false);
    const auto model = [fotrel = s.fotrel](const Collection& collection) {
        return std::optional<ComponentModel>(velora::componentModel(collection, fotrel));
    };
    componentModel_ = rx::asDriver(collection_.map(model), std::optional<ComponentModel>());
    favoriting_ = rx::asDriver(s.repository->exists<Collection>(AnyQuery(CollectionQuery::isLiked(id_))), false);
    const auto sharing = [tracker = s.tracker](const Collection& collection) {
        const auto& segment = collection.segment();
        // Sharing needs a slug. Without one the source is null, which the screen shows as a
        // disabled share button.
        if (!segment.slug())
            return std::shared_ptr<SharingSource>();
        return std::make_shared<SharingSource>(SharingSource::Content::cln({segment.id(), segment.slug()}),
                                               TrackerService::Source::libraryScreen, tracker);
    };
    sharingSource_ = rx::asDriver(collection_.map(sharing), std::shared_ptr<SharingSource>());

    // The whole collection: the first press in 0.3 s acts, on the state it last showed.
    favoritedSubject_.asObservable()
        .throttle(favoriteThrottle, rx::Schedulers::main(), false)
        .withLatestFrom(favoriting_.asObservable())
        .subscribe([id = id_, tracker = s.tracker, like = s.repository->like(id_)](bool favorite) {
            // The press inverts the state shown: a favourite (true) sends false, which unlikes it.
            // The tracker and the repository get the same value.
            const bool value = !favorite;
            tracker->send(TrackerService::Like{TrackerService::Source::libraryScreen, id, std::nullopt, value});
            like.onNext(value);
        })
        .disposed(disposeBag_);

    // Each edit is handed on alone, so an image liked again is not unliked by an older removal;
    // the repository drops likes while the network is unreachable, so nothing is reported then.
    libraryState_.asObservable()
        .filter([](LibraryState state) { return state == LibraryState::editing; })
        .take(1)
        .flatMap([actions = actionsSubject_](LibraryState) { return actions.asObservable(); })
        .subscribe([id = id_, services = services_, likeImages = s.repository->likeImages(id_)](
                       const ChangeSet::Action& action) {
            // This subscription starts when edit mode is first entered and outlives it, because
            // take(1) ends only the stream of states, not the stream of actions. Reachability is
            // therefore read anew for each action.
            if (!services.reachability->isReachable())
                return;
            const ChangeSet change(action);
            reportLikes(change, *services.tracker, id);
            likeImages.onNext({change.inserts, change.removals});
        })
        .disposed(disposeBag_);

    displayedSubject_.asObservable()
        .subscribe([backImage = s.appearance->backImage()](rx::Unit) {
            backImage.accept(kit::imageNamed(QStringLiteral("Back")));
        })
        .disposed(disposeBag_);

    // The Roll button acts on the liked images, as the state it shows counts them.
    const QVariantMap meta = TrackerService::Source(TrackerService::Source::libraryScreen).meta();
    // share() lets both branches below see the same click with the same Roll state. Without it
    // each would take its own latest state, and the second could see what the first had just
    // changed and undo it.
    const auto clicks = selectedSubject_.asObservable().withLatestFrom(inRoll).share();
    clicks.filter([](bool in) { return in; })
        .subscribe([remove = s.queueService->removeLiked(id_, true, meta)](bool) { remove.onNext({}); })
        .disposed(disposeBag_);
    clicks.filter([](bool in) { return !in; })
        .subscribe([append = s.queueService->appendLiked(id_, true, meta), preferences = s.preferences,
                    rater = s.rater](bool) {
            // The counter is raised before the prompt, so criteria that depend on it see the new
            // total: with 4 stored, the prompt runs at 5.
            append.onNext({});
            preferences->setNumberOfAddedCollections(preferences->numberOfAddedCollections() + 1);
            rater->promptIfAllCriteriaMet();
        })
        .disposed(disposeBag_);

    // A new collection or a change of edit state rebuilds all sections, which is how items get
    // their editing flag. share() gives the current subscribers the same section objects instead
    // of a set each.
    sections_ = rx::combineLatest(collection_, libraryState_.asObservable(),
                                  [sink = actionsSubject_.asObserver(), services = services_](
                                      const Collection& collection, LibraryState state) {
                                      return makeSections(collection, state, sink, services);
                                  })
                    .share();
    // Relies on makeSections() putting the liked section first, even when it is empty.
    const auto someLiked = sections_.map([](const Sections& sections) {
        return !sections.empty() && !sections.front()->items().empty();
    });
    isAddToRollAvailable_ =
        rx::combineLatest(_reachable(), someLiked, [](bool reachable, bool liked) { return reachable && liked; });
}

// Each call returns a separate stream. The current state is read on subscription, not on the call,
// and share() does not replay it: a second subscriber to the same stream waits for the next
// change, so a binding that needs the starting value should call this again.
rx::Observable<bool> LibraryCollectionViewModel::_reachable() const
{
    // With no reachability service the stream stays silent, so whatever is combined with it gives
    // no value either.
    if (!services_.reachability)
        return rx::Observable<bool>::never();
    return rx::Observable<bool>::deferred([reachability = services_.reachability] {
               return reachability->changes().startWith(reachability->isReachable());
           })
        .share();
}

// Having a token means signed in. Replacing one token with another maps to true twice, and the
// repeat is dropped.
rx::Observable<bool> LibraryCollectionViewModel::isSignedIn() const
{
    if (!services_.preferences)
        return rx::Observable<bool>::never();
    return services_.preferences->reactive()
        ->token()
        .asObservable()
        .map([](const std::optional<QString>& token) { return token.has_value(); })
        .distinctUntilChanged();
}

// One image is enough for the collection to count as having content; a loaded collection without
// images yields false.
rx::Observable<bool> LibraryCollectionViewModel::isPlaceholderHidden() const
{
    return placeholderHidden(_reachable().share(2), [collection = collection_] {
               return collection.map([](const Collection& value) { return !value.images().empty(); });
           })
        .share();
}

} // namespace velora
