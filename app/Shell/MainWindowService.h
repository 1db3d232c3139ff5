#pragma once

#include "ApplicationService/ApplicationService.h"
#include "Service/ServiceInjectable.h"
#include "Shell/DockIconController.h"
#include "foundation/UserNotificationCenter.h"
#include "rx/DisposeBag.h"
#include "rx/PublishSubject.h"
#include "rx/Scheduler.h"
#include "rx/Unit.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace velora {

class DockTile;
class MainWindowController;
class Preferences;
class RouterProtocol;
class VeloraApplication;
struct Notification;

// When the main window is shown and when it goes, and with it whether the program stands as an
// ordinary application or only as its tray item. Hands a login launch over to the tray, turns
// the quit command into the keep-the-tray-item question (or the end, where no tray host shows
// the item), clears the dock badge when a window becomes key, and answers the user's clicks on
// notifications. A hidden program never stays without a way back: when no tray host shows the
// item for a short grace (a panel that restarts comes back within it), the window is shown again;
// a login launch gives the panel, which may start well after it, a minute from the launch.
// Main thread only.
class MainWindowService final : public ApplicationService,
                                public UserNotificationCenterDelegate,
                                public ServiceInjectable,
                                public std::enable_shared_from_this<MainWindowService> {
public:
    struct Environment {
        std::shared_ptr<Preferences> preferences;
        std::function<std::shared_ptr<RouterProtocol>()> router;
        VeloraApplication* application = nullptr;
        DockTile* dockTile = nullptr;
        DockIconController::Apply applyDockIcon;
        // Where the delayed step of hiding runs.
        rx::SchedulerPtr mainScheduler;
        // The program's identifier; absent when it has none.
        std::optional<QString> bundleIdentifier;
        // Whether the program was started with the login-item argument.
        bool loginItemArgument = false;
        // Tells the login-item helper, by the program's identifier, that it may end.
        std::function<void(const std::optional<QString>& bundleIdentifier)> postTerminateLoginItem;
        // Brings the program to the front.
        std::function<void()> activate;
        // Ends the program through the terminate path.
        std::function<void()> terminate;
    };

    // The process-wide service, made on first read over the shared container; it answers the
    // program's desktop notifications.
    static std::shared_ptr<MainWindowService> instance();
    static std::shared_ptr<MainWindowService> create(Environment environment);
    ~MainWindowService() override;

    Callbacks callbacks() const override
    {
        return Callback::didFinishLaunching | Callback::shouldTerminateAfterLastWindowClosed |
               Callback::shouldHandleReopen;
    }
    void applicationDidFinishLaunching() override;
    bool applicationShouldTerminateAfterLastWindowClosed() override;
    bool applicationShouldHandleReopen(bool hasVisibleWindows) override;

    bool userNotificationCenterShouldPresent(UserNotificationCenter& center, const UserNotification& notification) override;
    void userNotificationCenterDidActivate(UserNotificationCenter& center, const UserNotification& notification) override;

    const std::shared_ptr<MainWindowController>& windowController() const { return windowController_; }
    const DockIconController& dockIconController() const { return dockIconController_; }
    rx::PublishSubject<rx::Unit> activateSubject;
    // True each time the main window is shown, false each time it is hidden.
    rx::PublishSubject<bool> isVisibleSubject;

private:
    explicit MainWindowService(Environment environment);
    void bind();
    void setActive(bool active);
    // Starts the grace while the window is hidden and no host shows the item, ends it otherwise.
    void followTray();
    bool launchedByLoginItem() const;
    void quit();
    void windowWillClose(const Notification& notification);
    void windowDidBecomeKey(const Notification& notification);

    Environment environment_;
    std::shared_ptr<MainWindowController> windowController_;
    DockIconController dockIconController_;
    // The two window observers, held while the main window is shown.
    rx::DisposeBag windowObservers_;
    // The delayed close after a hide; a show before it runs cancels it.
    rx::DisposeBag pendingClose_;
    bool hidden_ = false;
    // The window's return once the grace without a tray host ends.
    rx::DisposeBag pendingReturn_;
    // Until then a login launch waits for a tray host; none after the window was shown.
    std::optional<rx::TimePoint> loginWaitEnds_;
    rx::DisposeBag disposeBag_;
};

} // namespace velora
