/*
 * Derives what the favourites screen shows from the repository's list, the edit state, the account
 * token and the network's reachability. An appearance of the screen, a regained connection or a
 * sign-in asks for the list, and each new list or state rebuilds the items. A removal travels from
 * an item through actionsSubject_ to one subscription, which reports it and hands it to the
 * repository. The list is not edited here, so a removed collection goes away only when the
 * repository delivers a new list.
 */
#include "LibraryViewModel.h"

#include "LikeReport.h"

#include "Analytics/TrackerServiceProtocol.h"
#include "Preferences/Preferences.h"
#include "Preferences/RxPreferences.h"
#include "data/Repository/EventOperators.h"
#include "data/Repository/RepositoryProtocol.h"
#include "foundation/Reachability.h"
#include "kit/Localized.h"
#include "navigation/RouterProtocol.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"
#include "screens/explore/ComponentModels.h"
#include "screens/explore/EventValues.h"

namespace velora {

namespace {

// Makes new view models on each call, one per collection and in the given order. The editing flag
// is passed at construction, which is why a change of state rebuilds the items. An empty list
// gives no items.
LibraryViewModel::Items makeItems(const std::vector<Collection>& collections, LibraryViewModel::LibraryState state,
                                  const rx::AnyObserver<ChangeSet::Action>& sink, const ScreenServices& services)
{
    LibraryViewModel::Items items;
    for (const auto& collection : collections)
        items.push_back(std::make_shared<LibraryViewModel::ItemViewModel>(
            collection.segment(), sink, state == LibraryViewModel::LibraryState::editing, services));
    return items;
}

} // namespace

// The component model is built from the member segment_, because the parameter has been moved from
// by then; segment_ therefore has to be declared before componentModel_.
LibraryViewModel::ItemViewModel::ItemViewModel(PreviewSegment segment, rx::AnyObserver<ChangeSet::Action> actionSink,
                                               bool editing, const ScreenServices& services)
    : segment_(std::move(segment))
    , actionSink_(std::move(actionSink))
    , editing_(editing)
    , componentModel_(velora::componentModel(segment_, services.fotrel))
{
    // A selection becomes a route to this collection, with the id copied into the closure. Without
    // a router a selection leads nowhere.
    if (services.router)
        selected()
            .asObservable()
            .map([id = segment_.id()](rx::Unit) { return Route::favoritesCollection(id); })
            .subscribe(services.router->moveNext())
            .disposed(disposeBag_);
}

void LibraryViewModel::ItemViewModel::removeAction() const
{
    // Only announces the removal; whether it is applied is decided by the subscription in the view
    // model's constructor.
    actionSink_.onNext(ChangeSet::Action::remove(segment_.id()));
}

LibraryViewModel::LibraryViewModel() : LibraryViewModel(ScreenServices::container()) {}

LibraryViewModel::LibraryViewModel(ScreenServices services) : services_(std::move(services))
{
    // Set before the check below, so the title is there even when a service is absent.
    componentModel_ = rx::Observable<ComponentModel>::just(
        ComponentModel(kit::localized(QStringLiteral("Favorites")), std::nullopt, std::nullopt, services_.fotrel));
    // The closures below use these services without checking them again. If one is absent, the
    // other streams keep the values they were declared with.
    if (!services_.repository || !services_.reachability || !services_.preferences || !services_.tracker)
        return;

    // Repeats are dropped on the token and not on the flag, so replacing one token directly by
    // another gives true twice in a row. That second true also asks for the favourites again, now
    // for the new account.
    signedIn_ = services_.preferences->reactive()
                    ->token()
                    .asObservable()
                    .distinctUntilChanged()
                    .map([](const std::optional<QString>& token) { return token.has_value(); });
    // The skip(1) below drops the value present at the start, so an account that is already signed
    // in does not cause a request of its own beside that of the first appearance.
    const auto& signedIn = signedIn_;
    // A sign-in closes its page over this screen, which stays shown: the account's favourites are
    // asked for here, as no appearance of the screen asks for them.
    const auto force = rx::merge(displayed_.asObservable(),
                                 trigger(services_.reachability->changes(), [](bool reachable) { return reachable; }),
                                 trigger(signedIn.skip(1), [](bool signedIn) { return signedIn; }));
    // Delivered on the main scheduler, as the streams derived from it end in widget updates.
    collections_ = nextValues(services_.repository->favorites(force)).observeOn(rx::Schedulers::main());

    // Gives nothing until a first list has arrived, then new items whenever the list or the state
    // changes. The sink and the services are captured by value, so the closure does not need this
    // object.
    items_ = rx::combineLatest(collections_, libraryState_.asObservable(),
                               [sink = actionsSubject_.asObserver(), services = services_](
                                   const std::vector<Collection>& collections, LibraryState state) {
                                   return makeItems(collections, state, sink, services);
                               });

    // An empty list counts only outside the edit mode. Removing the last collection gives empty =
    // true and normal = false, so the grid stays; Done makes normal true, and the intro may then
    // appear.
    const auto emptyAndNormal = rx::combineLatest(
        collections_.map([](const std::vector<Collection>& collections) { return collections.empty(); }),
        libraryState_.asObservable().map([](LibraryState state) { return state == LibraryState::normal; }),
        [](bool empty, bool normal) { return empty && normal; });
    // Signed out the intro offers the account pages whatever the network does; a signed-in
    // account with nothing to show offline gets the placeholder, which says why.
    showIntroScreen_ = rx::combineLatest(reachableNow(), signedIn, emptyAndNormal,
                                         [](bool reachable, bool signedIn, bool emptyAndNormal) {
                                             // Signed in, offline and empty gives false || (false
                                             // && true) = false, which leaves the screen to the
                                             // placeholder. All three inputs need a value first,
                                             // so even signed out nothing comes before the first
                                             // list.
                                             return !signedIn || (reachable && emptyAndNormal);
                                         });

    // The edit mode belongs to the account it edits: a sign-out ends it.
    signedIn.filter([](bool signedIn) { return !signedIn; })
        .subscribe([this](bool) { endEditing(); })
        .disposed(disposeBag_);

    // Each removal is applied on its own, and reported once, where it reaches the repository; the
    // repository drops likes while the network is unreachable, so nothing is reported then.
    libraryState_.asObservable()
        .filter([](LibraryState state) { return state == LibraryState::editing; })
        .take(1)
        .flatMap([actions = actionsSubject_](LibraryState) { return actions.asObservable(); })
        .subscribe([services = services_](const ChangeSet::Action& action) {
            // The take(1) above opens the action stream on the first entry into edit mode and
            // leaves it open. A new subscription on each entry would report and send a removal
            // once per round of editing.
            if (!services.reachability->isReachable())
                return;
            const ChangeSet change(action);
            reportLikes(change, *services.tracker, std::nullopt);
            services.repository->like().onNext({change.inserts, change.removals});
        })
        .disposed(disposeBag_);
}

// Used for Escape and for a sign-out. It writes only when editing is on, so a second call emits
// nothing and returns false.
bool LibraryViewModel::endEditing()
{
    if (libraryState_.value() != LibraryState::editing)
        return false;
    libraryState_.onNext(LibraryState::normal);
    return true;
}

LibraryViewModel::Items LibraryViewModel::createItems(const std::vector<Collection>& collections,
                                                      LibraryState state) const
{
    // The items use the same action subject as those from the items stream, so their removals are
    // handled in the same way.
    return makeItems(collections, state, actionsSubject_.asObserver(), services_);
}

rx::Observable<bool> LibraryViewModel::reachableNow() const
{
    if (!services_.reachability)
        return rx::Observable<bool>::never();
    // Deferred, so isReachable() is read at each subscription; read once while building the
    // stream, it could give a late subscriber an outdated first value.
    return rx::Observable<bool>::deferred([reachability = services_.reachability] {
        return reachability->changes().startWith(reachability->isReachable());
    });
}

rx::Observable<bool> LibraryViewModel::_reachable() const
{
    // Each call makes a separate shared stream, so a caller with several subscriptions has to keep
    // one result and use it for all of them.
    return reachableNow().share();
}

rx::Observable<bool> LibraryViewModel::isPlaceholderHidden() const
{
    // False, meaning shown, only when offline, empty and signed in all hold: false || !true ||
    // !true. One collection in the list is enough to make it true. The last value is replayed to
    // later subscribers of the returned stream.
    return rx::combineLatest(reachableNow().share(1),
                             collections_.map([](const std::vector<Collection>& collections) { return collections.empty(); }),
                             signedIn_, [](bool reachable, bool empty, bool signedIn) { return reachable || !empty || !signedIn; })
        .distinctUntilChanged()
        .share(1);
}

} // namespace velora
