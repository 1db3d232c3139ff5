/*
 * Hands screens their services from one object whose members a test can reach directly. Most
 * accessors return a member as its interface, so the screen and the test share the same instance:
 * the test prepares or inspects the fake, and the screen uses it through the protocol. Appearance,
 * the overlay manager and the preferences are real classes, the last kept over a temporary
 * directory and an in-memory secret store. Accessors that return null suit only screens that do
 * without that service.
 */
#pragma once

#include "FakeQueuePlayer.h"
#include "FakeQueueService.h"
#include "FakeRater.h"
#include "FakeReachability.h"
#include "FakeRepository.h"
#include "FakeRouter.h"
#include "FakeScreenMonitor.h"
#include "FakeTrackerService.h"
#include "Preferences/UserDefaults.h"
#include "Service/DIProtocol.h"
#include "UI/Appearance.h"
#include "foundation/DefaultsStore.h"
#include "foundation/SecretStore.h"
#include "screens/preview/OverlayWindowManager.h"

#include <QTemporaryDir>

namespace velora::test {

// A container over fakes, for screens that reach their services through it; what no test
// needs is null.
class FakeContainer final : public DIProtocol {
public:
    // The defaults file goes in this container's own temporary directory, so two containers share
    // no stored preferences.
    FakeContainer()
        : preferences_(UserDefaults::create(std::make_shared<DefaultsStore>(dir_.filePath(QStringLiteral("defaults.json"))),
                                            std::make_shared<MemorySecretStore>()))
    {
    }

    std::shared_ptr<FakeTrackerService> trackerFake = std::make_shared<FakeTrackerService>();
    std::shared_ptr<FakeQueueService> queueFake = std::make_shared<FakeQueueService>();
    std::shared_ptr<FakeQueuePlayer> playerFake = std::make_shared<FakeQueuePlayer>();
    std::shared_ptr<FakeRepository> repositoryFake = std::make_shared<FakeRepository>();
    std::shared_ptr<FakeRouter> routerFake = std::make_shared<FakeRouter>();
    std::shared_ptr<FakeScreenMonitor> screensFake = std::make_shared<FakeScreenMonitor>();
    std::shared_ptr<FakeRater> raterFake = std::make_shared<FakeRater>();
    std::shared_ptr<Appearance> appearanceReal = std::make_shared<Appearance>();
    // None unless the test gives one.
    std::shared_ptr<Fotrel> fotrelFake;
    // Opens on the screens the test lists.
    QList<desktop::Screen> overlayScreens;
    // The lambda reads overlayScreens through this whenever it is called, so a list changed later
    // is seen by the next call. It must not be called once the container is gone, even if
    // something else still holds the manager.
    std::shared_ptr<OverlayWindowManager> overlay =
        std::make_shared<OverlayWindowManager>([this] { return overlayScreens; });

    std::shared_ptr<TrackerServiceProtocol> tracker() const override { return trackerFake; }
    std::shared_ptr<QueueServiceProtocol> queueService() const override { return queueFake; }
    std::shared_ptr<QueuePlayerProtocol> queuePlayer() const override { return playerFake; }
    std::shared_ptr<Provider> api() const override { return nullptr; }
    std::shared_ptr<Fotrel> fotrel() const override { return fotrelFake; }
    std::shared_ptr<AppearanceProtocol> appearance() const override { return appearanceReal; }
    std::shared_ptr<RepositoryProtocol> repository() const override { return repositoryFake; }
    // Chosen anew on each call: with routerReal null the fake is returned, and once a test sets it
    // later calls get the real one. A pointer handed out earlier does not change.
    std::shared_ptr<RouterProtocol> router() override { return routerReal ? routerReal : routerFake; }
    std::shared_ptr<NetworkActivityManager> activityManager() const override { return nullptr; }
    std::shared_ptr<Preferences> preferences() const override { return preferences_; }
    std::shared_ptr<Marker<VeloraRegion>> marker() const override { return nullptr; }
    std::shared_ptr<CachoryProtocol> cachory() const override { return nullptr; }
    std::shared_ptr<NotificationService> notifications() const override { return nullptr; }
    std::shared_ptr<OverlayWindowManager> overlayManager() const override { return overlay; }
    std::shared_ptr<Reachability> reachability() const override { return reachability_; }
    std::shared_ptr<ScreenMonitorProtocol> screenMonitor() const override { return screensFake; }
    std::shared_ptr<RemoteConfig> remoteConfig() const override { return nullptr; }
    std::vector<std::shared_ptr<WorkerProtocol>> workers() const override { return {}; }
    std::shared_ptr<RaterProtocol> rater() const override { return raterFake; }
    std::shared_ptr<LoginItemProtocol> loginItem() const override { return nullptr; }

    // The router the screens reach instead of the fake, for a test that navigates for real.
    std::shared_ptr<RouterProtocol> routerReal;

private:
    // Must stay declared before preferences_: members are initialised in this order, and the
    // preferences are built from this directory's path. Destruction runs in reverse, so the
    // container lets go of them before the directory is removed.
    QTemporaryDir dir_;
    std::shared_ptr<UserDefaults> preferences_;
    std::shared_ptr<FakeReachability> reachability_ = std::make_shared<FakeReachability>();
};

// One container for the tests that only need screens built, kept for the whole run.
inline FakeContainer& sharedFakeContainer()
{
    // Built on the first call and never deleted, so no destructor runs for it at exit. Whatever
    // one test sets on it, such as routerReal or overlayScreens, is still there for the next test
    // in the same process.
    static auto* const container = new FakeContainer;
    return *container;
}

} // namespace velora::test
