#pragma once

#include "Model/WallpaperSegment.h"
#include "player/PaperState.h"
#include "rx/AnyObserver.h"
#include "rx/DisposeBag.h"
#include "rx/Observable.h"
#include "rx/PublishSubject.h"
#include "rx/Unit.h"

#include <functional>
#include <memory>

namespace velora {

class Fotrel;
class Preferences;
class QueuePlayerProtocol;
class QueueServiceProtocol;
class RepositoryProtocol;
class RouterProtocol;
class SharingSource;
class TrackerServiceProtocol;

// One picture now on a desktop, as its cell in the tray panel shows it. Its requests carry the
// source "Menu App".
class MenuItemViewModel {
public:
    struct Services {
        std::shared_ptr<RouterProtocol> router;
        std::shared_ptr<QueuePlayerProtocol> player;
        std::shared_ptr<QueueServiceProtocol> queueService;
        // Loads the cell's picture.
        std::shared_ptr<const Fotrel> fotrel;
        std::shared_ptr<RepositoryProtocol> repository;
        std::shared_ptr<TrackerServiceProtocol> tracker;
        std::shared_ptr<Preferences> preferences;
        // Brings the main window up.
        std::function<void()> raiseMainWindow;
    };

    MenuItemViewModel(WallpaperSegment wallpaper, Services services);

    const WallpaperSegment& wallpaper() const { return wallpaper_; }
    // The image id is the title.
    QString title() const { return wallpaper_.id(); }
    const std::shared_ptr<const Fotrel>& manager() const { return fotrel_; }
    // notInRoll when the player's stream fails.
    rx::Observable<PaperState> paperState() const { return paperState_; }
    // Raises the main window first, so the route reaches a window that listens, then shows the collection.
    rx::AnyObserver<rx::Unit> opened() const { return opened_; }
    // Each click likes or unlikes the picture, the opposite of what `favoriting` holds then.
    rx::AnyObserver<rx::Unit> favorited() const { return likeSubject_.asObserver(); }
    // Whether the picture is stored as liked; the latest value is replayed.
    rx::Observable<bool> favoriting() const { return favoriting_; }
    // Takes the picture out of the Roll.
    rx::AnyObserver<rx::Unit> removed() const { return removed_; }
    // Hidden while no one is signed in; follows signing in and out.
    rx::Observable<bool> isFavoriteButtonHidden() const;
    // Present when the collection has a slug to share it by.
    const std::shared_ptr<SharingSource>& sharingSource() const { return sharingSource_; }

private:
    WallpaperSegment wallpaper_;
    std::shared_ptr<const Fotrel> fotrel_;
    std::shared_ptr<Preferences> preferences_;
    rx::PublishSubject<rx::Unit> likeSubject_;
    rx::Observable<PaperState> paperState_;
    rx::Observable<bool> favoriting_;
    rx::AnyObserver<rx::Unit> opened_;
    rx::AnyObserver<rx::Unit> removed_;
    std::shared_ptr<SharingSource> sharingSource_;
    rx::DisposeBag bag_;
};

} // namespace velora
