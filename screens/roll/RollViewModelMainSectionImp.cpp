#include "RollViewModelMainSectionImp.h"

#include "player/QueuePlayerProtocol.h"
#include "rx/Rx.h"
#include "screens/roll/RollViewModelContentHeaderImp.h"
#include "screens/roll/RollViewModelItemImpl.h"

namespace velora {

namespace {

// On while the Roll plays in order; every write goes to the player, repeats included.
rx::ControlProperty<bool> playerModeOnOf(const std::shared_ptr<QueuePlayerProtocol>& player)
{
    auto values = player->playerMode().asObservable().map(
        [](const PlayerMode& mode) { return mode.value() == PlayerMode::Case::ordered; });
    auto sink = rx::AnyObserver<bool>(std::function<void(const bool&)>([player](const bool& ordered) {
        player->playerMode().onNext(ordered ? PlayerMode::Case::ordered : PlayerMode::Case::shuffled);
    }));
    return rx::ControlProperty<bool>(values, sink);
}

} // namespace

RollViewModelMainSectionImp::RollViewModelMainSectionImp(const std::vector<WallpaperSegment>& wallpapers,
                                                         const RollServices& services)
    : header_(std::make_shared<RollViewModelMainContentHeaderImp>(rollTitleComponent(QStringLiteral("Up Next"), services))),
      playerModeOn_(playerModeOnOf(services.player)),
      items_(rollItems(wallpapers, false, services))
{
}

} // namespace velora
