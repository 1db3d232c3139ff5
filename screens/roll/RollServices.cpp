#include "RollServices.h"

#include "Analytics/TrackerServiceProtocol.h"
#include "Preferences/Preferences.h"
#include "Preferences/RxPreferences.h"
#include "Service/ServiceInjectable.h"
#include "data/Repository/RepositoryProtocol.h"
#include "foundation/Reachability.h"
#include "navigation/DeferredRouter.h"
#include "navigation/RouterProtocol.h"
#include "player/QueuePlayerProtocol.h"
#include "player/QueueServiceProtocol.h"
#include "rx/Rx.h"
#include "screens/DetachedServices.h"

#include <optional>

namespace velora {

namespace {

// What a Roll screen reaches before the program has set its services: nothing plays, nothing
// is stored, the network is away and every request goes nowhere.
template<class T>
rx::Observable<T> silent()
{
    // Neither sends a value nor completes, so a subscriber simply keeps waiting.
    return rx::Observable<T>::never();
}

template<class T>
rx::AnyObserver<T> nowhere()
{
    // Accepts values and drops them, so a button bound to it does nothing.
    return rx::AnyObserver<T>(std::function<void(const T&)>([](const T&) {}));
}

template<class T>
rx::ControlProperty<T> still()
{
    // Reading gives no value and writing has no effect; what is written does not come back to
    // readers.
    return rx::ControlProperty<T>(silent<T>(), nowhere<T>());
}

// Implements both protocols in one object, as the real player does. Streams that a screen needs
// for its first display send one neutral value, such as a duration of 0 or notInRoll; the others
// stay silent, and requests are dropped.
class DetachedPlayer final : public QueuePlayerProtocol, public QueueServiceProtocol {
public:
    rx::Observable<RollChanges> changes() const override { return rx::Observable<RollChanges>::just(RollChanges{}); }
    rx::Observable<QList<DesktopEntry>> desktops() const override { return silent<QList<DesktopEntry>>(); }
    rx::Observable<PlayerStatus> playerStatus() const override { return rx::Observable<PlayerStatus>::just(PlayerStatus::defaultValue()); }
    rx::Observable<double> totalDuration() const override { return rx::Observable<double>::just(0); }
    rx::Observable<rx::Unit> wallpaperSet() const override { return silent<rx::Unit>(); }
    rx::ControlProperty<double> interval() const override { return still<double>(); }
    rx::ControlProperty<PlayerMode> playerMode() const override { return still<PlayerMode>(); }
    rx::ControlProperty<RotateMode> rotateMode() const override { return still<RotateMode>(); }
    rx::Observable<PaperState> paperState(const QString&, const QString&) const override
    {
        return rx::Observable<PaperState>::just(PaperState::notInRoll);
    }
    rx::AnyObserver<rx::Unit> next(const QVariantMap&) const override { return nowhere<rx::Unit>(); }
    rx::AnyObserver<rx::Unit> toggle(const QVariantMap&) const override { return nowhere<rx::Unit>(); }

    rx::AnyObserver<QString> set(const QString&, const QString&, const QVariantMap&) const override { return nowhere<QString>(); }
    rx::Observable<Existence> status(const QString&, std::optional<bool>) const override { return silent<Existence>(); }
    rx::AnyObserver<rx::Unit> appendLiked(const QString&, std::optional<bool>, const QVariantMap&) const override { return nowhere<rx::Unit>(); }
    rx::AnyObserver<rx::Unit> removeLiked(const QString&, std::optional<bool>, const QVariantMap&) const override { return nowhere<rx::Unit>(); }
    rx::Observable<bool> exists(const QString&, const QString&) const override { return rx::Observable<bool>::just(false); }
    rx::AnyObserver<rx::Unit> appendImgId(const QString&, const QString&, const QVariantMap&) const override { return nowhere<rx::Unit>(); }
    rx::AnyObserver<rx::Unit> removeImgId(const QString&, const QString&, const QVariantMap&) const override { return nowhere<rx::Unit>(); }
};

class DetachedTracker final : public TrackerServiceProtocol {
public:
    void send(const TrackerService::Event&) noexcept override {}
};

// Each preference stays silent instead of reporting a default, so bound controls keep their
// initial state.
class DetachedPreferences final : public RxPreferences {
public:
    rx::ControlProperty<std::optional<QString>> token() const override { return still<std::optional<QString>>(); }
    rx::ControlProperty<std::optional<QString>> version() const override { return still<std::optional<QString>>(); }
    rx::ControlProperty<bool> menuEnabled() const override { return still<bool>(); }
    rx::ControlProperty<bool> shouldAskToKeepMenuApp() const override { return still<bool>(); }
    rx::ControlProperty<std::optional<bool>> closeMenuApp() const override { return still<std::optional<bool>>(); }
    rx::ControlProperty<bool> supportAllDesktops() const override { return still<bool>(); }
    rx::ControlProperty<bool> notificationEnabled() const override { return still<bool>(); }
    rx::ControlProperty<bool> isFirstLaunch() const override { return still<bool>(); }
};

RollServices detached()
{
    auto player = std::make_shared<DetachedPlayer>();
    RollServices services;
    // Both pointers share one object, which keeps the rule that the player stands behind both
    // protocols. fotrel is not assigned here and stays null.
    services.player = player;
    services.queueService = player;
    services.router = detachedRouter();
    services.tracker = std::make_shared<DetachedTracker>();
    services.repository = detachedRepository();
    services.reachability = detachedReachability();
    services.preferences = std::make_shared<DetachedPreferences>();
    return services;
}

// A local static is created on first use, so it does not depend on the order in which globals are
// initialised. Returning a reference lets the callers assign and reset it.
std::optional<RollServices>& stored()
{
    static std::optional<RollServices> services;
    return services;
}

// The container the stored services were taken from; none where they were set.
DIProtocol*& storedFrom()
{
    // Serves for comparison alone and is not dereferenced, so it may outlive the container it
    // names.
    static DIProtocol* container = nullptr;
    return container;
}

RollServices fromContainer(DIProtocol& container)
{
    // The lambda holds the container by reference, so the router must not run it once the
    // container is gone.
    auto router = deferredRouter([&container] { return container.router(); });
    // The values follow the order of the fields in RollServices, so reordering or inserting a
    // field means changing this list too. The clock comes last and is left out, which keeps its
    // default of Date::now.
    return {container.queuePlayer(), container.queueService(), std::move(router), container.tracker(),
            container.repository(), container.fotrel(), container.reachability(), container.preferences()->reactive()};
}

} // namespace

// The reference points into static storage that a later container change or setDefaults call
// overwrites; copy the services to keep them longer.
const RollServices& RollServices::defaults()
{
    DIProtocol* container = ServiceInjectable::registered();
    // Services taken from a container that has since been replaced would reach a dead one.
    if (!stored() || (storedFrom() && storedFrom() != container)) {
        // Cleared before the container test, so that the fallback path leaves no old services
        // behind.
        stored().reset();
        storedFrom() = nullptr;
        if (!container) {
            // Built once and not put into the stored slot, so a container registered later is
            // picked up by the next call.
            static const RollServices none = detached();
            return none;
        }
        stored() = fromContainer(*container);
        storedFrom() = container;
    }
    return *stored();
}

void RollServices::setDefaults(RollServices services)
{
    stored() = std::move(services);
    // Clearing the container marks these as set by hand; with an old pointer left here, defaults()
    // could throw them away when the container changes.
    storedFrom() = nullptr;
}

} // namespace velora
