/*
 * Each trigger, whether a workspace change, an active-window change or the end of launch, carries
 * no state of its own; it only makes the detector ask the probe again and compare the answer with
 * the remembered one.
 */
#include "player/FullScreenDetector.h"

#include "desktop/X11Workspaces.h"
#include "foundation/NotificationCenter.h"
#include "kit/Notifications.h"
#include "player/FullScreenDetectorNotifications.h"
#include "rx/Rx.h"

namespace velora {

FullScreenDetector::FullScreenDetector() : FullScreenDetector(std::make_unique<desktop::X11Workspaces>()) {}

FullScreenDetector::FullScreenDetector(std::unique_ptr<desktop::X11Workspaces> workspaces)
    : FullScreenDetector(&desktop::X11Workspaces::activeWindowIsFullScreen,
                         rx::merge(workspaces->changes(), workspaces->activeWindowChanges()))
{
    // Kept only after the delegated constructor has subscribed to its streams. The member is
    // declared before the bag, so the subscriptions are dropped before their source is destroyed.
    workspaces_ = std::move(workspaces);
}

FullScreenDetector::FullScreenDetector(Probe probe, rx::Observable<rx::Unit> checks) : probe_(std::move(probe))
{
    checks.subscribe([this](rx::Unit) { activeSpaceDidChange(); }).disposed(bag_);
    NotificationCenter::defaultCenter()
        .notifications(kit::notification::applicationDidFinishLaunching)
        .subscribe([this](const Notification&) { activeSpaceDidChange(); })
        .disposed(bag_);
}

FullScreenDetector::~FullScreenDetector() = default;

void FullScreenDetector::activeSpaceDidChange()
{
    const bool fullScreen = probe_();
    if (fullScreen == fullScreenAppIsActive_)
        return;
    // Stored before posting, so a receiver that asks the sender sees the new state.
    fullScreenAppIsActive_ = fullScreen;
    const auto name = fullScreen ? FullScreenDetectorNotifications::applicationDidEnterFullScreen
                                 : FullScreenDetectorNotifications::applicationDidExitFullScreen;
    NotificationCenter::defaultCenter().post(toString(name), static_cast<QObject*>(this));
}

} // namespace velora
