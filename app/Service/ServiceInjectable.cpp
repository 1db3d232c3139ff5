/*
 * Keeps one atomic pointer to the process-wide container and resolves it for classes that derive
 * from ServiceInjectable. Service::shared() stores the pointer once the container is built;
 * services() loads it on each call and, while it is null, returns an empty container instead. A
 * caller therefore gets a usable reference either way, but the getters behind it may return null.
 */
#include "ServiceInjectable.h"

#include "foundation/Console.h"

#include <QString>
#include <atomic>

namespace velora {

namespace {

// A function-local static is initialised on first use, so code that runs during another file's
// static initialisation finds it ready.
std::atomic<DIProtocol*>& current()
{
    static std::atomic<DIProtocol*> container{nullptr};
    return container;
}

class NoContainer final : public DIProtocol {
public:
    std::shared_ptr<TrackerServiceProtocol> tracker() const override { return nullptr; }
    std::shared_ptr<QueueServiceProtocol> queueService() const override { return nullptr; }
    std::shared_ptr<QueuePlayerProtocol> queuePlayer() const override { return nullptr; }
    std::shared_ptr<Provider> api() const override { return nullptr; }
    std::shared_ptr<Fotrel> fotrel() const override { return nullptr; }
    std::shared_ptr<AppearanceProtocol> appearance() const override { return nullptr; }
    std::shared_ptr<RepositoryProtocol> repository() const override { return nullptr; }
    std::shared_ptr<RouterProtocol> router() override { return nullptr; }
    std::shared_ptr<NetworkActivityManager> activityManager() const override { return nullptr; }
    std::shared_ptr<Preferences> preferences() const override { return nullptr; }
    std::shared_ptr<Marker<VeloraRegion>> marker() const override { return nullptr; }
    std::shared_ptr<CachoryProtocol> cachory() const override { return nullptr; }
    std::shared_ptr<NotificationService> notifications() const override { return nullptr; }
    std::shared_ptr<OverlayWindowManager> overlayManager() const override { return nullptr; }
    std::shared_ptr<Reachability> reachability() const override { return nullptr; }
    std::shared_ptr<ScreenMonitorProtocol> screenMonitor() const override { return nullptr; }
    std::shared_ptr<RemoteConfig> remoteConfig() const override { return nullptr; }
    std::vector<std::shared_ptr<WorkerProtocol>> workers() const override { return {}; }
    std::shared_ptr<RaterProtocol> rater() const override { return nullptr; }
    std::shared_ptr<LoginItemProtocol> loginItem() const override { return nullptr; }
};

// The message is logged once per process, at the first lookup that finds nothing. The object is
// never deleted, so references to it stay valid until exit.
DIProtocol& noContainer()
{
    static NoContainer* const empty = [] {
        console(QStringLiteral("No service container in this process; the screens show nothing"));
        return new NoContainer;
    }();
    return *empty;
}

} // namespace

// An object that asked too early gets the real container on its next call, but a reference it kept
// still leads to the empty one. Don't store the result before registration.
DIProtocol& ServiceInjectable::services() const
{
    DIProtocol* container = registered();
    return container ? *container : noContainer();
}

DIProtocol* ServiceInjectable::registered()
{
    // Pairs with the release store below: a thread that sees the pointer also sees the container
    // fully built.
    return current().load(std::memory_order_acquire);
}

// Takes no ownership: the container must outlive its use. Null brings the empty container back.
void ServiceInjectable::registerContainer(DIProtocol* container)
{
    current().store(container, std::memory_order_release);
}

} // namespace velora
