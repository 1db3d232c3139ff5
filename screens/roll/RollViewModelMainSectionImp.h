#pragma once

#include "Model/WallpaperSegment.h"
#include "screens/roll/RollServices.h"
#include "screens/roll/RollViewModelMainSection.h"

namespace velora {

class RollViewModelMainSectionImp final : public RollViewModelMainSection {
public:
    RollViewModelMainSectionImp(const std::vector<WallpaperSegment>& wallpapers, const RollServices& services);

    QString id() const override { return QStringLiteral("Main"); }
    const std::vector<std::shared_ptr<RollViewModelItem>>& items() const override { return items_; }
    std::shared_ptr<RollViewModelMainContentHeader> header() const override { return header_; }
    rx::ControlProperty<bool> playerModeOn() const override { return playerModeOn_; }

private:
    std::shared_ptr<RollViewModelMainContentHeader> header_;
    rx::ControlProperty<bool> playerModeOn_;
    std::vector<std::shared_ptr<RollViewModelItem>> items_;
};

} // namespace velora
