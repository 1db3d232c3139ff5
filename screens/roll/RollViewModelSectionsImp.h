#pragma once

#include "Model/WallpaperSegment.h"
#include "screens/roll/RollServices.h"
#include "screens/roll/RollViewModelSections.h"

namespace velora {

class RollViewModelContentHeaderImp final : public RollViewModelContentHeader {
public:
    explicit RollViewModelContentHeaderImp(ComponentModel component)
        : componentModel_(rx::Observable<ComponentModel>::just(std::move(component)))
    {
    }
    rx::Observable<ComponentModel> componentModel() const override { return componentModel_; }

private:
    rx::Observable<ComponentModel> componentModel_;
};

class RollViewModelTopSectionImp final : public RollViewModelTopSection {
public:
    RollViewModelTopSectionImp(const std::vector<WallpaperSegment>& wallpapers, const RollServices& services);

    QString id() const override { return QStringLiteral("Top"); }
    const std::vector<std::shared_ptr<RollViewModelItem>>& items() const override { return items_; }
    std::shared_ptr<RollViewModelContentHeader> header() const override { return header_; }

private:
    std::shared_ptr<RollViewModelContentHeader> header_;
    std::vector<std::shared_ptr<RollViewModelItem>> items_;
};

class RollViewModelMainSectionImp final : public RollViewModelMainSection {
public:
    RollViewModelMainSectionImp(const std::vector<WallpaperSegment>& wallpapers, const RollServices& services);

    QString id() const override { return QStringLiteral("Main"); }
    const std::vector<std::shared_ptr<RollViewModelItem>>& items() const override { return items_; }
    std::shared_ptr<RollViewModelContentHeader> header() const override { return header_; }
    rx::ControlProperty<bool> playerModeOn() const override { return playerModeOn_; }

private:
    std::shared_ptr<RollViewModelContentHeader> header_;
    rx::ControlProperty<bool> playerModeOn_;
    std::vector<std::shared_ptr<RollViewModelItem>> items_;
};

// A title component of the Roll screen: white, without a picture.
ComponentModel rollTitleComponent(const QString& key, const RollServices& services);

} // namespace velora
