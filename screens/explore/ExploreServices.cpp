/*
 * Decides which collaborators a catalogue view model gets when it was made without them. shared()
 * tries the provider first, then the registered container, and last a detached set whose queue
 * swallows writes and leaves queries unanswered. The provider sits in one function-local static,
 * so replacing it affects later calls to shared() and not the values already returned.
 */
#include "ExploreServices.h"

#include "Preferences/Preferences.h"
#include "Service/ServiceInjectable.h"

#include "foundation/Console.h"
#include "navigation/DeferredRouter.h"
#include "navigation/RouterProtocol.h"
#include "player/QueueServiceProtocol.h"
#include "rx/Rx.h"
#include "screens/DetachedServices.h"

#include <QString>

namespace velora {

namespace {

// Inputs of a screen made before the program provided its services: they go nowhere.
template<class T>
rx::AnyObserver<T> nowhere()
{
    // Nobody subscribes to this temporary subject, so a value sent to its observer is dropped.
    return rx::PublishSubject<T>().asObserver();
}

// Queries neither emit nor complete, so a subscriber keeps waiting instead of taking a made-up
// "not queued" for an answer.
class OfflineQueueService final : public QueueServiceProtocol {
public:
    rx::AnyObserver<QString> set(const QString&, const QString&, const QVariantMap&) const override { return nowhere<QString>(); }
    rx::Observable<Existence> status(const QString&, std::optional<bool>) const override
    {
        return rx::Observable<Existence>::never();
    }
    rx::AnyObserver<rx::Unit> appendLiked(const QString&, std::optional<bool>, const QVariantMap&) const override
    {
        return nowhere<rx::Unit>();
    }
    rx::AnyObserver<rx::Unit> removeLiked(const QString&, std::optional<bool>, const QVariantMap&) const override
    {
        return nowhere<rx::Unit>();
    }
    rx::Observable<bool> exists(const QString&, const QString&) const override { return rx::Observable<bool>::never(); }
    rx::AnyObserver<rx::Unit> appendImgId(const QString&, const QString&, const QVariantMap&) const override
    {
        return nowhere<rx::Unit>();
    }
    rx::AnyObserver<rx::Unit> removeImgId(const QString&, const QString&, const QVariantMap&) const override
    {
        return nowhere<rx::Unit>();
    }
};

// The static is built on first use, so setProvider can be called even while other globals are
// still being initialised.
std::function<ExploreServices()>& provider()
{
    static std::function<ExploreServices()> value;
    return value;
}

// The values follow the field order of ExploreServices. Image service, appearance, tracker,
// preferences and rater are null here, so users of those fields must test them.
ExploreServices offline()
{
    console(QStringLiteral("Catalogue screens: no services were provided; they show nothing"));
    return ExploreServices{detachedRepository(), detachedReachability(), detachedRouter(), nullptr, nullptr,
                           std::make_shared<OfflineQueueService>(), nullptr, nullptr, nullptr};
}

} // namespace

ExploreServices ExploreServices::shared()
{
    // An empty std::function would throw when called, hence the test.
    if (provider())
        return provider()();
    DIProtocol* services = ServiceInjectable::registered();
    if (!services)
        return offline();
    // Only the router is looked up late; reading it here could re-enter the container while it is
    // still building that router. The lambda keeps a raw pointer, so the container must outlive
    // the returned router.
    const auto router = deferredRouter([services] { return services->router(); });
    return ExploreServices{services->repository(), services->reachability(), router, services->fotrel(),
                           services->appearance(), services->queueService(), services->tracker(),
                           services->preferences(), services->rater()};
}

// Setting an empty function makes shared() fall back to the container again.
void ExploreServices::setProvider(std::function<ExploreServices()> value)
{
    provider() = std::move(value);
}

} // namespace velora
