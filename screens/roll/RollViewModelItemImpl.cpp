#include "RollViewModelItemImpl.h"

#include "Analytics/TrackerService.h"
#include "Analytics/TrackerServiceProtocol.h"
#include "account/SharingSource.h"
#include "data/Queries/Queries.h"
#include "data/Repository/RepositoryProtocol.h"
#include "foundation/Reachability.h"
#include "navigation/RouterProtocol.h"
#include "player/QueuePlayerProtocol.h"
#include "player/QueueServiceProtocol.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"

namespace velora {

using namespace std::chrono_literals;

namespace {

const TrackerService::Source source = TrackerService::Source::rollScreen;

rx::Driver<PaperState> paperStateOf(const WallpaperSegment& wallpaper, bool isSlot, const RollServices& services)
{
    if (!isSlot)
        return rx::asDriver(rx::Observable<PaperState>::just(PaperState::notInRoll), PaperState::notInRoll);
    return rx::asDriver(services.player->paperState(wallpaper.package().id(), wallpaper.id()), PaperState::notInRoll);
}

} // namespace

RollViewModelItemImpl::RollViewModelItemImpl(const WallpaperSegment& wallpaper, bool isSlot, const RollServices& services)
    : reachability_(services.reachability),
      paperState_(paperStateOf(wallpaper, isSlot, services)),
      favoriting_(rx::asDriver(services.repository->exists<Image>(ImageQuery::isLiked(wallpaper.id())), false)),
      opened_(std::function<void(const rx::Unit&)>([router = services.router, clnId = wallpaper.package().id()](const rx::Unit&) {
          router->moveNext().onNext(Route::collection(clnId));
      })),
      componentModel_(rx::Observable<ComponentModel>::just(
          ComponentModel(wallpaper.id(), std::nullopt, wallpaper.image(), services.fotrel)))
{
    const QString clnId = wallpaper.package().id();
    const QString imgId = wallpaper.id();
    if (const auto& slug = wallpaper.package().preview().slug())
        makeSharingSource_ = [content = SharingSource::Content::img({imgId, wallpaper.image().slug()}, {clnId, *slug}),
                              tracker = services.tracker] { return std::make_shared<SharingSource>(content, source, tracker); };
    removeSubject_.asObservable()
        .subscribe(services.queueService->removeImgId(clnId, imgId, TrackerService::Source(source).meta()))
        .disposed(bag_);
    likeSubject_.asObservable()
        .throttle(300ms, rx::Schedulers::main(), false)
        .withLatestFrom(favoriting_.asObservable())
        .map([](bool liked) { return !liked; })
        .subscribe([tracker = services.tracker, like = services.repository->like(clnId, imgId), clnId, imgId](bool liked) {
            tracker->send(TrackerService::Like{source, clnId, imgId, liked});
            like.onNext(liked);
        })
        .disposed(bag_);
}

std::shared_ptr<SharingSource> RollViewModelItemImpl::sharingSource() const
{
    if (!sharingSource_ && makeSharingSource_)
        sharingSource_ = makeSharingSource_();
    return sharingSource_;
}

rx::Observable<bool> RollViewModelItemImpl::isAddToFavoriteAvailable() const
{
    return reachability_->changes().startWith(reachability_->isReachable());
}

std::vector<std::shared_ptr<RollViewModelItem>> rollItems(const std::vector<WallpaperSegment>& wallpapers, bool isSlot,
                                                          const RollServices& services)
{
    std::vector<std::shared_ptr<RollViewModelItem>> items;
    items.reserve(wallpapers.size());
    for (const WallpaperSegment& wallpaper : wallpapers)
        items.push_back(std::make_shared<RollViewModelItemImpl>(wallpaper, isSlot, services));
    return items;
}

} // namespace velora
