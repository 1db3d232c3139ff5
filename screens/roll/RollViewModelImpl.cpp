#include "RollViewModelImpl.h"

#include "foundation/Reachability.h"
#include "navigation/RouterProtocol.h"
#include "player/QueuePlayerProtocol.h"
#include "rx/Rx.h"
#include "screens/roll/RollViewModelHeaderImp.h"
#include "screens/roll/RollViewModelContentHeaderImp.h"
#include "screens/roll/RollViewModelMainSectionImp.h"
#include "screens/roll/RollViewModelTopSectionImp.h"
#include "screens/roll/RollViewModelSettingsImpl.h"

namespace velora {

namespace {

RollSections sectionsOf(const RollChanges& changes, const RollServices& services)
{
    std::vector<WallpaperSegment> top;
    top.reserve(changes.playing.size());
    for (const Slot& slot : changes.playing)
        top.push_back(slot.wallpaper());
    std::vector<WallpaperSegment> main;
    main.reserve(changes.waiting.size());
    for (const Wallpaper& wallpaper : changes.waiting)
        main.push_back(wallpaper.segment());
    return {std::make_shared<RollViewModelTopSectionImp>(top, services),
            std::make_shared<RollViewModelMainSectionImp>(main, services)};
}

} // namespace

RollViewModelImpl::RollViewModelImpl() : RollViewModelImpl(RollServices::defaults()) {}

RollViewModelImpl::RollViewModelImpl(const RollServices& services)
    : settings_(std::make_shared<RollViewModelSettingsImpl>(services)),
      header_(std::make_shared<RollViewModelHeaderImp>(rollTitleComponent(QStringLiteral("Roll"), services), services)),
      sections_(rx::asDriver(services.player->changes().map([services](const RollChanges& changes) {
                                 return sectionsOf(changes, services);
                             }),
                             sectionsOf(RollChanges{}, services))),
      isEmpty_(sections_.asObservable().map([](const RollSections& sections) { return sections.first->items().empty(); })),
      scrollEnabled_(services.router->lastRoute().map([](const Route&) { return true; })),
      isRollLastRoute_(services.router->lastRoute().map([](const Route& route) { return route.kind == Route::Kind::roll; })),
      reachability_(services.reachability)
{
}

rx::Observable<bool> RollViewModelImpl::isPlaceholderHidden() const
{
    const auto reachable = reachability_->changes().startWith(reachability_->isReachable()).share(1);
    return rx::combineLatest(reachable, isEmpty_, [](bool isReachable, bool empty) { return isReachable || !empty; })
        .distinctUntilChanged()
        .share(1);
}

} // namespace velora
