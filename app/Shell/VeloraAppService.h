#pragma once

#include "ApplicationService/ApplicationService.h"
#include "Mivakit/QDIssuesController.h"

#include <memory>
#include <vector>

namespace velora {

class DockTile;
class NotificationService;
class Preferences;
class Reachability;
class RemoteConfig;
class WorkerProtocol;

// The program-wide work of launching and terminating: the maker's reports, the workers, and the
// remote configuration when the network is there at launch. Counts received remote
// notifications on the dock badge and records when an issue was offered for reporting.
class VeloraAppService final : public ApplicationService, public QDIssuesControllerDelegate {
public:
    VeloraAppService(std::shared_ptr<Preferences> preferences, std::shared_ptr<NotificationService> notifications,
                     std::shared_ptr<Reachability> reachability, std::vector<std::shared_ptr<WorkerProtocol>> workers,
                     std::shared_ptr<RemoteConfig> remoteConfig);
    // The same over another dock tile than the program's.
    VeloraAppService(std::shared_ptr<Preferences> preferences, std::shared_ptr<NotificationService> notifications,
                     std::shared_ptr<Reachability> reachability, std::vector<std::shared_ptr<WorkerProtocol>> workers,
                     std::shared_ptr<RemoteConfig> remoteConfig, DockTile& dockTile);

    Callbacks callbacks() const override
    {
        return Callback::didFinishLaunching | Callback::willTerminate | Callback::didRegisterForRemoteNotifications |
               Callback::didReceiveRemoteNotification;
    }
    void applicationDidFinishLaunching() override;
    void applicationWillTerminate() override;
    void applicationDidRegisterForRemoteNotifications(const QByteArray& deviceToken) override;
    void applicationDidReceiveRemoteNotification(const QVariantMap& userInfo) override;

    bool controller(QDIssuesController& controller, const QDIssue& shouldReportIssue) override;

private:
    std::shared_ptr<Preferences> preferences_;
    std::shared_ptr<NotificationService> notifications_;
    std::shared_ptr<Reachability> reachability_;
    std::shared_ptr<RemoteConfig> remoteConfig_;
    std::vector<std::shared_ptr<WorkerProtocol>> workers_;
    DockTile& dockTile_;
};

} // namespace velora
