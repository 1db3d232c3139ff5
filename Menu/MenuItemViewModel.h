#pragma once

#include "Model/WallpaperSegment.h"
#include "player/PaperState.h"
#include "rx/AnyObserver.h"
#include "rx/DisposeBag.h"
#include "rx/Observable.h"
#include "rx/Unit.h"

#include <functional>
#include <memory>

namespace velora {

class QueuePlayerProtocol;
class QueueServiceProtocol;
class RouterProtocol;

// One picture now on a desktop, as its cell in the tray panel shows it.
class MenuItemViewModel {
public:
    struct Services {
        std::shared_ptr<RouterProtocol> router;
        std::shared_ptr<QueuePlayerProtocol> player;
        std::shared_ptr<QueueServiceProtocol> queueService;
        // Brings the main window up; the launching subject by default.
        std::function<void()> raiseMainWindow;
    };

    MenuItemViewModel(WallpaperSegment wallpaper, Services services);

    const WallpaperSegment& wallpaper() const { return wallpaper_; }
    QString title() const { return wallpaper_.id(); }
    // notInRoll when the player's stream fails.
    rx::Observable<PaperState> paperState() const { return paperState_; }
    // Raises the main window first, so the route reaches a window that listens, then shows the collection.
    rx::AnyObserver<rx::Unit> opened() const { return opened_; }
    // Takes the picture out of the Roll, with the source "Menu App".
    rx::AnyObserver<rx::Unit> removed() const { return removed_; }

private:
    WallpaperSegment wallpaper_;
    rx::Observable<PaperState> paperState_;
    rx::AnyObserver<rx::Unit> opened_;
    rx::AnyObserver<rx::Unit> removed_;
};

} // namespace velora
