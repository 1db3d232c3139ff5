#pragma once

#include "ApplicationService/ApplicationService.h"
#include "desktop/Monitor.h"
#include "foundation/Error.h"
#include "rx/Observable.h"
#include "rx/Unit.h"

#include <QImage>
#include <QUrl>
#include <functional>
#include <memory>

namespace velora {

class CachoryProtocol;
class DesktopOverlay;
class Preferences;
class QueuePlayerProtocol;

namespace desktop {
class DesktopBackend;
}

// Turns the player's per-screen pictures into the desktop pictures of the attached screens,
// cross-fading from the picture shown before, and re-applies them when the user switches
// workspace (or, with the every-workspace preference off, when a window leaves full screen).
class DesktopPushService final : public ApplicationService {
public:
    class DesktopError : public Error {
    public:
        enum class Kind { emptySource, emptyResult, shouldNotContinue };
        DesktopError(Kind kind, QUrl url);
        Kind kind() const { return kind_; }
        const QUrl& url() const { return url_; }

    private:
        Kind kind_;
        QUrl url_;
    };

    // Makes the overlay that carries a fade: the old picture over `monitor`, not yet shown.
    using OverlayFactory = std::function<std::unique_ptr<DesktopOverlay>(const QImage&, const desktop::Monitor&)>;
    // Where pictures go. Without an overlay factory (a Wayland session, where an overlay could
    // cover the user's windows) every change is set directly, without a fade. A change of the
    // monitors (on the main thread, once `monitors` tells it) ends each fade over a monitor that
    // moved or changed size: the desktop fits its picture to the monitor as it is now.
    struct Desktop {
        std::shared_ptr<desktop::DesktopBackend> backend;
        std::function<QList<desktop::Monitor>()> monitors;
        OverlayFactory overlays;
        rx::Observable<rx::Unit> monitorChanges = rx::Observable<rx::Unit>::never();
    };
    // The session's backend, its attached monitors and, on X11, overlay windows.
    static Desktop systemDesktop();

    DesktopPushService(std::shared_ptr<QueuePlayerProtocol> queuePlayer, std::shared_ptr<CachoryProtocol> cachory,
                       std::shared_ptr<Preferences> preferences, Desktop desktop = systemDesktop());
    ~DesktopPushService() override;

private:
    class Impl;
    std::shared_ptr<Impl> impl_;
};

} // namespace velora
