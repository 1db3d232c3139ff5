#include "RollViewModelSectionsImp.h"

#include "kit/Localized.h"
#include "player/QueuePlayerProtocol.h"
#include "rx/Rx.h"
#include "screens/roll/RollViewModelItemImpl.h"

namespace velora {

namespace {

std::vector<std::shared_ptr<RollViewModelItem>> itemsOf(const std::vector<WallpaperSegment>& wallpapers, bool isSlot,
                                                        const RollServices& services)
{
    std::vector<std::shared_ptr<RollViewModelItem>> items;
    items.reserve(wallpapers.size());
    for (const WallpaperSegment& wallpaper : wallpapers)
        items.push_back(std::make_shared<RollViewModelItemImpl>(wallpaper, isSlot, services));
    return items;
}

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

ComponentModel rollTitleComponent(const QString& key, const RollServices& services)
{
    return ComponentModel(kit::localized(key), std::nullopt, QString(), QColor(Qt::white), std::nullopt, services.fotrel);
}

RollViewModelTopSectionImp::RollViewModelTopSectionImp(const std::vector<WallpaperSegment>& wallpapers,
                                                       const RollServices& services)
    : header_(std::make_shared<RollViewModelContentHeaderImp>(rollTitleComponent(QStringLiteral("Now On Your Desktop"), services))),
      items_(itemsOf(wallpapers, true, services))
{
}

RollViewModelMainSectionImp::RollViewModelMainSectionImp(const std::vector<WallpaperSegment>& wallpapers,
                                                         const RollServices& services)
    : header_(std::make_shared<RollViewModelContentHeaderImp>(rollTitleComponent(QStringLiteral("Up Next"), services))),
      playerModeOn_(playerModeOnOf(services.player)),
      items_(itemsOf(wallpapers, false, services))
{
}

} // namespace velora
