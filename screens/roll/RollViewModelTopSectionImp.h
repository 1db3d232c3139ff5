/*
 * Hands out a fixed id, "Top", together with a header and a list of items that the section holds
 * itself; the list goes out by reference, so it can be read only while the section lives.
 */
#pragma once

#include "Model/WallpaperSegment.h"
#include "screens/roll/RollServices.h"
#include "screens/roll/RollViewModelTopSection.h"

namespace velora {

class RollViewModelTopSectionImp final : public RollViewModelTopSection {
public:
    RollViewModelTopSectionImp(const std::vector<WallpaperSegment>& wallpapers, const RollServices& services);

    QString id() const override { return QStringLiteral("Top"); }
    const std::vector<std::shared_ptr<RollViewModelItem>>& items() const override { return items_; }
    std::shared_ptr<RollViewModelTopContentHeader> header() const override { return header_; }

private:
    std::shared_ptr<RollViewModelTopContentHeader> header_;
    std::vector<std::shared_ptr<RollViewModelItem>> items_;
};

} // namespace velora
