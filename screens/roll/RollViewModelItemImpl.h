#pragma once

#include "Model/WallpaperSegment.h"
#include "rx/DisposeBag.h"
#include "rx/PublishSubject.h"
#include "screens/roll/RollServices.h"
#include "screens/roll/RollViewModelItem.h"

#include <functional>
#include <memory>
#include <vector>

namespace velora {

class RollViewModelItemImpl final : public RollViewModelItem {
public:
    // `isSlot`: the picture is on a desktop now, rather than waiting in the Roll.
    RollViewModelItemImpl(const WallpaperSegment& wallpaper, bool isSlot, const RollServices& services);

    rx::Driver<PaperState> paperState() const override { return paperState_; }
    rx::Observable<ComponentModel> componentModel() const override { return componentModel_; }
    rx::AnyObserver<rx::Unit> opened() const override { return opened_; }
    rx::AnyObserver<rx::Unit> favorited() const override { return likeSubject_.asObserver(); }
    rx::AnyObserver<rx::Unit> removed() const override { return removeSubject_.asObserver(); }
    rx::Driver<bool> favoriting() const override { return favoriting_; }
    // Made at the first read, on the main thread: items are built on the player's queue, and a
    // sharing source holds an object that must live on the main thread.
    std::shared_ptr<SharingSource> sharingSource() const override;
    rx::Observable<bool> isAddToFavoriteAvailable() const override;

private:
    rx::PublishSubject<rx::Unit> likeSubject_;
    rx::PublishSubject<rx::Unit> removeSubject_;
    std::shared_ptr<Reachability> reachability_;
    rx::Driver<PaperState> paperState_;
    rx::Driver<bool> favoriting_;
    rx::AnyObserver<rx::Unit> opened_;
    rx::Observable<ComponentModel> componentModel_;
    std::function<std::shared_ptr<SharingSource>()> makeSharingSource_;
    mutable std::shared_ptr<SharingSource> sharingSource_;
    rx::DisposeBag bag_;
};

// One item per picture, in order.
std::vector<std::shared_ptr<RollViewModelItem>> rollItems(const std::vector<WallpaperSegment>& wallpapers, bool isSlot,
                                                          const RollServices& services);

} // namespace velora
