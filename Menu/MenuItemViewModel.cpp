#include "MenuItemViewModel.h"

#include "Analytics/TrackerService.h"
#include "navigation/RouterProtocol.h"
#include "player/QueuePlayerProtocol.h"
#include "player/QueueServiceProtocol.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"

namespace velora {

namespace {

using Handler = std::function<void(const rx::Unit&)>;

QVariantMap menuMeta()
{
    return TrackerService::Source(TrackerService::Source::menuApp).meta();
}

} // namespace

MenuItemViewModel::MenuItemViewModel(WallpaperSegment wallpaper, Services services)
    : wallpaper_(std::move(wallpaper)),
      paperState_(services.player->paperState(wallpaper_.package().id(), wallpaper_.id())
                      .catchErrorJustReturn(PaperState::notInRoll)
                      .observeOn(rx::Schedulers::main())
                      .share(1)),
      opened_(Handler([router = services.router, raise = services.raiseMainWindow, clnId = wallpaper_.package().id()](
                          const rx::Unit&) {
          raise();
          router->moveNext().onNext(Route::collection(clnId));
      })),
      removed_(services.queueService ? services.queueService->removeImgId(wallpaper_.package().id(), wallpaper_.id(), menuMeta())
                                     : rx::AnyObserver<rx::Unit>(Handler([](const rx::Unit&) {})))
{
}

} // namespace velora
