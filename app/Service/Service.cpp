/*
 * Builds the program's object graph in one constructor, where each object receives the ones built
 * before it. shared() makes the process-wide instance and registers it with ServiceInjectable,
 * through which the application delegate reaches it. The order of the constructor's statements is
 * the dependency order: a member used too early would be passed on as a null pointer without any
 * error. The router stands apart, since its screens act through the finished container; router()
 * builds it on the first read.
 */
#include "Service.h"

#include "ServiceInjectable.h"

#include "Analytics/AnalyticsLog.h"
#include "Analytics/DataHubTracker.h"
#include "Analytics/UserIdentificator.h"
#include "Cachory/Cachory.h"
#include "Cachory/CachoryError.h"
#include "Fotrel/DefaultFotrel.h"
#include "Fotrel/ProgressiveLoader.h"
#include "LoginItem/LoginItem.h"
#include "Networking/Provider.h"
#include "Networking/VeloraConst.h"
#include "Preferences/RxPreferences.h"
#include "Preferences/UserDefaults.h"
#include "Push/OneSignalNotificationService.h"
#include "Rate/RemoteConfig.h"
#include "Rate/UI/MockRater.h"
#include "UI/Appearance.h"
#include "Workers/CacheCleaner.h"
#include "Workers/Notifier.h"
#include "account/Logout/LogoutWorker.h"
#include "account/Logout/RefusedSignInWorker.h"
#include "data/Network/NetworkActivityManager.h"
#include "data/Network/VeloraNetworkService.h"
#include "data/Repository/Repository.h"
#include "data/Storage/RealmStorageService.h"
#include "foundation/Console.h"
#include "foundation/HttpClient.h"
#include "foundation/NetworkReachability.h"
#include "foundation/Paths.h"
#include "foundation/ServiceReachability.h"
#include "navigation/AnalyticsRouterDecorator.h"
#include "navigation/ControllerFactory.h"
#include "navigation/Router.h"
#include "navigation/StrategyFactory.h"
#include "player/PictureLoader.h"
#include "player/QueueWorker.h"
#include "player/ScreenMonitor.h"
#include "player/SleepMonitor.h"
#include "rx/Schedulers.h"
#include "screens/preview/OverlayWindowManager.h"

#include <QDir>
#include <QFile>

namespace velora {

namespace {

// A folder named by the caller is used as it is, and an error from it goes up to the caller. Only
// the default location has a fallback, and an error from that second attempt is not caught here
// either.
std::shared_ptr<CachoryProtocol> makeCachory(const std::optional<QString>& folder)
{
    if (folder)
        return Cachory::create(*folder);
    try {
        return Cachory::create();
    } catch (const CachoryError&) {
        const QString session = Service::sessionCachesFolder();
        console(QStringLiteral("No caches folder; pictures are kept for this session in %1").arg(session));
        return Cachory::create(session);
    }
}

} // namespace

Service& Service::shared()
{
    // The local static makes other threads wait until the lambda has returned. Registration
    // follows construction, so services() cannot hand out a half-built container. The object is
    // never deleted, so static destruction at exit does not tear the services down. Nothing the
    // constructor runs may call shared(): re-entering this initialisation is undefined behaviour.
    static Service* const container = [] {
        auto* built = new Service;
        ServiceInjectable::registerContainer(built);
        return built;
    }();
    return *container;
}

QString Service::sessionCachesFolder()
{
    // With a runtime folder of /run/user/1000 this gives /run/user/1000/Velora-caches; without
    // one, the folder lies under the temporary folder.
    const QString folder = paths::runtimeDir().value_or(QDir::tempPath()) + QStringLiteral("/Velora-caches");
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

// Callers get the decorator, which holds the core router. A null `services` falls back to
// shared(), which builds the process-wide container if nobody has yet.
std::shared_ptr<RouterProtocol> Service::makeRouter(std::shared_ptr<TrackerServiceProtocol> tracker, DIProtocol* services)
{
    auto router = std::make_shared<Router>(std::make_shared<ControllerFactory>(nullptr, services ? services : &Service::shared()),
                                           std::make_shared<StrategyFactory>());
    return std::make_shared<AnalyticsRouterDecorator>(std::move(router), std::move(tracker));
}

Service::Service(Environment environment)
    : makeRouter_(std::move(environment.makeRouter))
{
    // Passing `this` keeps the screens of a separately built Service on that Service instead of
    // the process-wide one. The raw capture holds because the lambda is a member of the object it
    // points to, and a Service cannot be copied.
    if (!makeRouter_)
        makeRouter_ = [this](std::shared_ptr<TrackerServiceProtocol> tracker) { return makeRouter(std::move(tracker), this); };
    // Step 1, the router slot, starts empty.
    auto http = environment.http ? environment.http : std::make_shared<HttpClient>(rx::Schedulers::main());
    auto defaults = environment.defaults ? environment.defaults : UserDefaults::veloraDefaults();

    cachory_ = makeCachory(environment.cachesFolder);
    tracker_ = std::make_shared<DataHubTracker>(http, defaults->store(),
                                                std::make_shared<UserIdentificator>(defaults->store()),
                                                std::make_shared<AnalyticsLog>());
    screenMonitor_ = environment.screenMonitor ? environment.screenMonitor : std::make_shared<ScreenMonitor>();
    // Without a network backend the monitor counts the network as reachable. A catalogue on this
    // computer counts as offline while this user's own service does not hold its port; a request
    // of `http` whose connection fails has it judged again, and so does the run command recording
    // the address of a service it started.
    reachability_ = environment.reachability
        ? environment.reachability
        : std::make_shared<ServiceReachability>(std::make_shared<NetworkReachability>(), VeloraConst::target().baseUrl,
                                                rx::Schedulers::main(), VeloraConst::recordedAddressFile());
    // A picture a screen asked for while the catalogue could not be reached loads when it returns.
    fotrel_ = DefaultFotrel::create(ProgressiveLoader::create(http), cachory_, DefaultFotrel::defaultMemoryCostLimit,
                                    reachability_);
    preferences_ = defaults;
    marker_ = std::make_shared<Marker<VeloraRegion>>();
    notifications_ = std::make_shared<OneSignalNotificationService>(http, defaults->store());
    appearance_ = std::make_shared<Appearance>();
    overlayManager_ = std::make_shared<OverlayWindowManager>();
    // Takes the token as a stream and not as a value, so a later change can reach the provider
    // without building it again.
    api_ = std::make_shared<Provider>(preferences_->reactive()->token().asObservable(), http);
    storage_ = environment.storage ? environment.storage : std::make_shared<RealmStorageService>();
    network_ = std::make_shared<VeloraNetworkService>(api_);
    repository_ = Repository::create(storage_, network_, reachability_);
    activityManager_ = std::make_shared<NetworkActivityManager>();
    activityManager_->setEnabled(true);
    pictureLoader_ = std::make_shared<PictureLoader>(cachory_, http);
    sleepMonitor_ = environment.sleepMonitor ? environment.sleepMonitor : std::make_shared<SleepMonitor>();
    remoteConfig_ = std::make_shared<RemoteConfig>(defaults->store(), http);
    rater_ = std::make_shared<MockRater>();
    loginItem_ = environment.loginItem ? environment.loginItem : std::make_shared<LoginItem>();
    // One object in three roles: queueService(), queuePlayer() and the last entry of workers_. It
    // takes the storage, both monitors, the picture loader, the tracker, the picture cache and the
    // reachability, so it has to come after all of them.
    queue_ = QueueWorker::create(storage_, sleepMonitor_, screenMonitor_, defaults, pictureLoader_, tracker_, cachory_,
                                 reachability_);
    // The workers are only gathered here; AppDelegate::makeServices() passes the list on to
    // VeloraAppService.
    workers_ = {std::make_shared<LogoutWorker>(storage_, preferences_),
                std::make_shared<RefusedSignInWorker>(api_, preferences_),
                std::make_shared<CacheCleaner>(storage_, cachory_, sleepMonitor_, reachability_),
                std::make_shared<Notifier>(preferences_), queue_};
}

// Members go in reverse order of declaration: router_ first, then workers_, and makeRouter_ last.
// An object that someone else still shares outlives the container.
Service::~Service() = default;

std::shared_ptr<QueueServiceProtocol> Service::queueService() const
{
    return queue_;
}

std::shared_ptr<QueuePlayerProtocol> Service::queuePlayer() const
{
    return queue_;
}

// Defined here because the member is held as UserDefaults, which the header only forward-declares;
// converting it to Preferences needs the full class. The queue getters above are here for the same
// reason.
std::shared_ptr<Preferences> Service::preferences() const
{
    return preferences_;
}

// The check and the assignment are not locked, hence the main thread only. While makeRouter_ runs,
// router_ is still empty, so nothing it calls may read router(): that would start a second build.
std::shared_ptr<RouterProtocol> Service::router()
{
    if (!router_)
        router_ = makeRouter_(tracker_);
    return router_;
}

} // namespace velora
