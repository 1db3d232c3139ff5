/*
 * Declares the objects the program shares as one abstract class with a getter for each. The
 * services are only forward-declared, so code that merely passes a container on does not pull in
 * their headers, while a caller that uses a service includes that service's header itself. Service
 * implements the interface with real objects; the container that ServiceInjectable falls back on
 * returns null from the pointer getters, so callers that can run before registration must check.
 */
#pragma once

#include "Service/Marker.h"
#include "Service/VeloraRegion.h"

#include <memory>
#include <vector>

namespace velora {

class AppearanceProtocol;
class CachoryProtocol;
class Fotrel;
class LoginItemProtocol;
class NetworkActivityManager;
class NotificationService;
class OverlayWindowManager;
class Preferences;
class Provider;
class QueuePlayerProtocol;
class QueueServiceProtocol;
class RaterProtocol;
class Reachability;
class RemoteConfig;
class RepositoryProtocol;
class RouterProtocol;
class ScreenMonitorProtocol;
class TrackerServiceProtocol;
class WorkerProtocol;

// What the container hands out; every getter returns the same object on every call.
class DIProtocol {
public:
    virtual ~DIProtocol() = default;

    virtual std::shared_ptr<TrackerServiceProtocol> tracker() const = 0;
    // In Service, this and queuePlayer() are two interfaces of one object.
    virtual std::shared_ptr<QueueServiceProtocol> queueService() const = 0;
    virtual std::shared_ptr<QueuePlayerProtocol> queuePlayer() const = 0;
    virtual std::shared_ptr<Provider> api() const = 0;
    virtual std::shared_ptr<Fotrel> fotrel() const = 0;
    virtual std::shared_ptr<AppearanceProtocol> appearance() const = 0;
    virtual std::shared_ptr<RepositoryProtocol> repository() const = 0;
    // Built on the first read, on the main thread.
    virtual std::shared_ptr<RouterProtocol> router() = 0;
    virtual std::shared_ptr<NetworkActivityManager> activityManager() const = 0;
    virtual std::shared_ptr<Preferences> preferences() const = 0;
    virtual std::shared_ptr<Marker<VeloraRegion>> marker() const = 0;
    virtual std::shared_ptr<CachoryProtocol> cachory() const = 0;
    virtual std::shared_ptr<NotificationService> notifications() const = 0;
    virtual std::shared_ptr<OverlayWindowManager> overlayManager() const = 0;
    virtual std::shared_ptr<Reachability> reachability() const = 0;
    virtual std::shared_ptr<ScreenMonitorProtocol> screenMonitor() const = 0;
    virtual std::shared_ptr<RemoteConfig> remoteConfig() const = 0;
    // Returned by value: the caller gets its own vector, but the workers in it are shared.
    virtual std::vector<std::shared_ptr<WorkerProtocol>> workers() const = 0;
    virtual std::shared_ptr<RaterProtocol> rater() const = 0;
    virtual std::shared_ptr<LoginItemProtocol> loginItem() const = 0;
};

} // namespace velora
