#include "RollViewModelTopSectionImp.h"

#include "screens/roll/RollViewModelContentHeaderImp.h"
#include "screens/roll/RollViewModelItemImpl.h"

namespace velora {

RollViewModelTopSectionImp::RollViewModelTopSectionImp(const std::vector<WallpaperSegment>& wallpapers,
                                                       const RollServices& services)
    : header_(std::make_shared<RollViewModelTopContentHeaderImp>(rollTitleComponent(QStringLiteral("Now On Your Desktop"), services))),
      items_(rollItems(wallpapers, true, services))
{
}

} // namespace velora
