#pragma once

#include "Service/DIProtocol.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace velora {

class DefaultsStore;
class HttpClient;
class LoginItem;
class QueueWorker;
class SleepMonitorProtocol;
class StorageServiceProtocol;
class UserDefaults;

// The program's composition root: builds every long-lived service once, in a fixed order, and
// keeps them for the life of the process. The router alone is built on its first read.
class Service final : public DIProtocol {
public:
    // What the process takes from its surroundings; an empty field takes the program's own.
    struct Environment {
        std::shared_ptr<UserDefaults> defaults;
        std::shared_ptr<HttpClient> http;
        // The folder the picture cache lives in; the user's caches folder when absent.
        std::optional<QString> cachesFolder;
        std::shared_ptr<Reachability> reachability;
        std::shared_ptr<StorageServiceProtocol> storage;
        std::shared_ptr<SleepMonitorProtocol> sleepMonitor;
        std::shared_ptr<ScreenMonitorProtocol> screenMonitor;
        std::shared_ptr<LoginItemProtocol> loginItem;
        // Builds the router over the container's tracker.
        std::function<std::shared_ptr<RouterProtocol>(std::shared_ptr<TrackerServiceProtocol>)> makeRouter;
    };

    // The process-wide container, built on the first read from any thread, exactly once.
    static Service& shared();

    explicit Service(Environment environment = {});
    ~Service() override;
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // The analytics router over a new navigation core whose screens act through `services`
    // (the process's container when none).
    static std::shared_ptr<RouterProtocol> makeRouter(std::shared_ptr<TrackerServiceProtocol> tracker,
                                                      DIProtocol* services = nullptr);
    // Where the picture cache goes when the user has no caches folder: a folder only the user
    // can enter, under the runtime folder, left for the session.
    static QString sessionCachesFolder();

    std::shared_ptr<TrackerServiceProtocol> tracker() const override { return tracker_; }
    std::shared_ptr<QueueServiceProtocol> queueService() const override;
    std::shared_ptr<QueuePlayerProtocol> queuePlayer() const override;
    std::shared_ptr<Provider> api() const override { return api_; }
    std::shared_ptr<Fotrel> fotrel() const override { return fotrel_; }
    std::shared_ptr<AppearanceProtocol> appearance() const override { return appearance_; }
    std::shared_ptr<RepositoryProtocol> repository() const override { return repository_; }
    std::shared_ptr<RouterProtocol> router() override;
    std::shared_ptr<NetworkActivityManager> activityManager() const override { return activityManager_; }
    std::shared_ptr<Preferences> preferences() const override;
    std::shared_ptr<Marker<VeloraRegion>> marker() const override { return marker_; }
    std::shared_ptr<CachoryProtocol> cachory() const override { return cachory_; }
    std::shared_ptr<NotificationService> notifications() const override { return notifications_; }
    std::shared_ptr<OverlayWindowManager> overlayManager() const override { return overlayManager_; }
    std::shared_ptr<Reachability> reachability() const override { return reachability_; }
    std::shared_ptr<ScreenMonitorProtocol> screenMonitor() const override { return screenMonitor_; }
    std::shared_ptr<RemoteConfig> remoteConfig() const override { return remoteConfig_; }
    std::vector<std::shared_ptr<WorkerProtocol>> workers() const override { return workers_; }
    std::shared_ptr<RaterProtocol> rater() const override { return rater_; }
    std::shared_ptr<LoginItemProtocol> loginItem() const override { return loginItem_; }

    std::shared_ptr<StorageServiceProtocol> storage() const { return storage_; }
    std::shared_ptr<SleepMonitorProtocol> sleepMonitor() const { return sleepMonitor_; }

private:
    std::function<std::shared_ptr<RouterProtocol>(std::shared_ptr<TrackerServiceProtocol>)> makeRouter_;
    std::shared_ptr<CachoryProtocol> cachory_;
    std::shared_ptr<TrackerServiceProtocol> tracker_;
    std::shared_ptr<Fotrel> fotrel_;
    std::shared_ptr<ScreenMonitorProtocol> screenMonitor_;
    std::shared_ptr<Reachability> reachability_;
    std::shared_ptr<UserDefaults> preferences_;
    std::shared_ptr<Marker<VeloraRegion>> marker_;
    std::shared_ptr<NotificationService> notifications_;
    std::shared_ptr<AppearanceProtocol> appearance_;
    std::shared_ptr<OverlayWindowManager> overlayManager_;
    std::shared_ptr<Provider> api_;
    std::shared_ptr<StorageServiceProtocol> storage_;
    std::shared_ptr<class NetworkServiceProtocol> network_;
    std::shared_ptr<RepositoryProtocol> repository_;
    std::shared_ptr<NetworkActivityManager> activityManager_;
    std::shared_ptr<class PictureLoaderProtocol> pictureLoader_;
    std::shared_ptr<SleepMonitorProtocol> sleepMonitor_;
    std::shared_ptr<QueueWorker> queue_;
    std::shared_ptr<RemoteConfig> remoteConfig_;
    std::shared_ptr<RaterProtocol> rater_;
    std::shared_ptr<LoginItemProtocol> loginItem_;
    std::vector<std::shared_ptr<WorkerProtocol>> workers_;
    std::shared_ptr<RouterProtocol> router_;
};

} // namespace velora
