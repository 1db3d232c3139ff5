/*
 * Binds one wallpaper to the streams its cell shows and the observers its clicks feed. State comes
 * from the player and the repository, each through a shared stream that replays its latest value.
 * Clicks go out to the router, the queue service and the repository. The like click alone needs
 * both directions: it is paired with the stored state to decide what to send.
 */
#include "MenuItemViewModel.h"

#include "Analytics/TrackerServiceProtocol.h"
#include "Preferences/Preferences.h"
#include "Preferences/RxPreferences.h"
#include "account/SharingSource.h"
#include "data/Queries/Queries.h"
#include "data/Repository/RepositoryProtocol.h"
#include "navigation/RouterProtocol.h"
#include "player/QueuePlayerProtocol.h"
#include "player/QueueServiceProtocol.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"

namespace velora {

namespace {

using Handler = std::function<void(const rx::Unit&)>;

const TrackerService::Source source = TrackerService::Source::menuApp;

} // namespace

// The player is used at once, and the router and raiseMainWindow on each opening, without a check;
// the repository, queue service and preferences may be null. The later initialisers read
// wallpaper_, so it must stay declared before the members they set.
MenuItemViewModel::MenuItemViewModel(WallpaperSegment wallpaper, Services services)
    : wallpaper_(std::move(wallpaper)), fotrel_(services.fotrel), preferences_(services.preferences),
      paperState_(services.player->paperState(wallpaper_.package().id(), wallpaper_.id())
                      .catchErrorJustReturn(PaperState::notInRoll)
                      .observeOn(rx::Schedulers::main())
                      .share(1)),
      favoriting_(services.repository
                      ? services.repository->exists<Image>(ImageQuery::isLiked(wallpaper_.id())).share(1)
                      : rx::Observable<bool>::never()),
      opened_(Handler([router = services.router, raise = services.raiseMainWindow, clnId = wallpaper_.package().id()](
                          const rx::Unit&) {
          // The handler holds its own copies and not the view model, so an observer handed out
          // earlier still works after the model is gone.
          raise();
          router->moveNext().onNext(Route::collection(clnId));
      })),
      removed_(services.queueService
                   ? services.queueService->removeImgId(wallpaper_.package().id(), wallpaper_.id(), source.meta())
                   : rx::AnyObserver<rx::Unit>(Handler([](const rx::Unit&) {})))
{
    const QString clnId = wallpaper_.package().id();
    const QString imgId = wallpaper_.id();
    // Without a slug sharingSource_ stays null.
    if (const auto& slug = wallpaper_.package().preview().slug())
        sharingSource_ = std::make_shared<SharingSource>(
            SharingSource::Content::img({imgId, wallpaper_.image().slug()}, {clnId, *slug}), source, services.tracker);
    // With no repository favoriting_ never emits and like clicks have no subscriber.
    if (!services.repository)
        return;
    // A click before the store has answered is dropped.
    likeSubject_.asObservable()
        .withLatestFrom(favoriting_)
        .subscribe([tracker = services.tracker, like = services.repository->like(clnId, imgId), clnId, imgId](bool liked) {
            // A picture stored as liked sends false. The value is the opposite of what the store
            // last reported, not of the last click.
            const bool value = !liked;
            if (tracker)
                tracker->send(TrackerService::Like{source, clnId, imgId, value});
            like.onNext(value);
        })
        .disposed(bag_);
}

// Without preferences the button stays hidden. Otherwise a missing token gives true and a present
// one false; swapping one token for another emits false again, since repeats are dropped before
// the mapping.
rx::Observable<bool> MenuItemViewModel::isFavoriteButtonHidden() const
{
    if (!preferences_)
        return rx::Observable<bool>::just(true);
    return preferences_->reactive()->token().asObservable()
        .distinctUntilChanged()
        .map([](const std::optional<QString>& token) { return !token.has_value(); });
}

} // namespace velora
