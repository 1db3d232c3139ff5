/*
 * Runs the launch and termination steps that belong to no window, and forwards push and issue
 * callbacks to the objects that handle them. Launching sets up Mivakit first, then starts the
 * workers, and last asks for the network to decide on the configuration update. The collaborators
 * are used without null checks, so each must be set.
 */
#include "VeloraAppService.h"

#include "Mivakit/Mivakit.h"
#include "Preferences/Preferences.h"
#include "Push/NotificationService.h"
#include "Rate/RemoteConfig.h"
#include "Tolvek/DockTile.h"
#include "Worker/WorkerProtocol.h"
#include "foundation/Reachability.h"

namespace velora {

VeloraAppService::VeloraAppService(std::shared_ptr<Preferences> preferences,
                                   std::shared_ptr<NotificationService> notifications,
                                   std::shared_ptr<Reachability> reachability,
                                   std::vector<std::shared_ptr<WorkerProtocol>> workers,
                                   std::shared_ptr<RemoteConfig> remoteConfig)
    : VeloraAppService(std::move(preferences), std::move(notifications), std::move(reachability), std::move(workers),
                       std::move(remoteConfig), DockTile::application())
{
}

// The dock tile is kept by reference and must outlive the service.
VeloraAppService::VeloraAppService(std::shared_ptr<Preferences> preferences,
                                   std::shared_ptr<NotificationService> notifications,
                                   std::shared_ptr<Reachability> reachability,
                                   std::vector<std::shared_ptr<WorkerProtocol>> workers,
                                   std::shared_ptr<RemoteConfig> remoteConfig, DockTile& dockTile)
    : preferences_(std::move(preferences)),
      notifications_(std::move(notifications)),
      reachability_(std::move(reachability)),
      remoteConfig_(std::move(remoteConfig)),
      workers_(std::move(workers)),
      dockTile_(dockTile)
{
}

void VeloraAppService::applicationDidFinishLaunching()
{
    Mivakit::sendTrackingReport(nullptr, nullptr);
    Mivakit::setupIssuesController(this, true);
    for (const auto& worker : workers_)
        worker->start();
    // A notifier that throws must not break off the launch, since the configuration update still
    // follows.
    try {
        reachability_->startNotifier();
    } catch (...) {
        // Reachability is asked below all the same.
    }
    // Asked once per launch: when the network is down at this moment, this service does not update
    // the configuration later in the run.
    if (reachability_->isReachable())
        remoteConfig_->updateConfigurationFile();
}

// Stops the workers in the order they were started, not in reverse: A then B at launch, A then B
// here.
void VeloraAppService::applicationWillTerminate()
{
    for (const auto& worker : workers_)
        worker->stop();
}

void VeloraAppService::applicationDidRegisterForRemoteNotifications(const QByteArray& deviceToken)
{
    notifications_->registerUser(deviceToken);
}

// The payload is ignored; its arrival alone updates the label.
void VeloraAppService::applicationDidReceiveRemoteNotification(const QVariantMap&)
{
    dockTile_.updateLabel();
}

// Answers true for every issue, and each call overwrites the date stored by the one before.
bool VeloraAppService::controller(QDIssuesController&, const QDIssue&)
{
    preferences_->setLastCrashDate(Date::now());
    return true;
}

} // namespace velora
