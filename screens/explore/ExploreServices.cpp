#include "ExploreServices.h"

#include "data/Repository/RepositoryProtocol.h"
#include "foundation/Console.h"
#include "foundation/Reachability.h"
#include "navigation/RouterProtocol.h"
#include "player/QueueServiceProtocol.h"
#include "rx/Rx.h"

#include <QString>

namespace velora {

namespace {

// What a screen made before the program provided its services reads: a catalogue that never
// answers, a network that is never reachable, and inputs that go nowhere.
template<class T>
rx::AnyObserver<T> nowhere()
{
    return rx::PublishSubject<T>().asObserver();
}

class OfflineRepository final : public RepositoryProtocol {
public:
    Events<std::vector<Section>> sections(Signal) const override { return never<std::vector<Section>>(); }
    Events<std::vector<PreviewSegment>> categories(Signal) const override { return never<std::vector<PreviewSegment>>(); }
    Events<std::vector<Collection>> favorites(Signal) const override { return never<std::vector<Collection>>(); }
    Events<Image> image(const QString&, bool, Signal) const override { return never<Image>(); }
    Events<Category> category(const QString&, bool, Signal) const override { return never<Category>(); }
    Events<Collection> collection(const QString&, bool, Signal) const override { return never<Collection>(); }
    Events<Section> section(const QString&, bool, Signal) const override { return never<Section>(); }
    rx::AnyObserver<bool> like(const QString&) const override { return nowhere<bool>(); }
    rx::AnyObserver<bool> like(const QString&, const QString&) const override { return nowhere<bool>(); }
    rx::AnyObserver<LikeSets> likeImages(const QString&) const override { return nowhere<LikeSets>(); }
    rx::AnyObserver<LikeSets> like() const override { return nowhere<LikeSets>(); }

protected:
    rx::Observable<bool> existsOfType(const std::type_info&, const AnyQuery&) const override
    {
        return rx::Observable<bool>::just(false);
    }

private:
    template<class T>
    static Events<T> never()
    {
        return rx::Observable<rx::Event<T>>::never();
    }
};

class OfflineReachability final : public Reachability {
public:
    bool isReachable() const override { return false; }
    rx::Observable<bool> changes() const override { return rx::Observable<bool>::never(); }
};

class OfflineRouter final : public RouterProtocol {
public:
    ViewControllers controllers() const override { return {}; }
    rx::AnyObserver<Route> moveNext() const override { return nowhere<Route>(); }
    rx::AnyObserver<rx::Unit> moveBack() const override { return nowhere<rx::Unit>(); }
    rx::Observable<Route> lastRoute() const override { return rx::Observable<Route>::never(); }
    rx::Observable<Route> lastStackRoute() const override { return rx::Observable<Route>::never(); }
    rx::Observable<bool> returnable() const override { return rx::Observable<bool>::never(); }
    rx::Observable<NavigationOutput> output() override { return rx::Observable<NavigationOutput>::never(); }
    NavigationOutput next(const Route&) override { return {{}, Transition::none}; }
    NavigationOutput back() override { return {{}, Transition::none}; }
    rx::Observable<bool> exists(const Route&) const override { return rx::Observable<bool>::just(false); }
};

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

class DeferredRouter final : public RouterProtocol {
public:
    explicit DeferredRouter(std::function<std::shared_ptr<RouterProtocol>()> resolve) : resolve_(std::move(resolve)) {}

    ViewControllers controllers() const override { return resolve_()->controllers(); }
    rx::AnyObserver<Route> moveNext() const override
    {
        return rx::AnyObserver<Route>([resolve = resolve_](const Route& route) { resolve()->moveNext().onNext(route); });
    }
    rx::AnyObserver<rx::Unit> moveBack() const override
    {
        return rx::AnyObserver<rx::Unit>([resolve = resolve_](const rx::Unit& unit) { resolve()->moveBack().onNext(unit); });
    }
    rx::Observable<Route> lastRoute() const override { return resolve_()->lastRoute(); }
    rx::Observable<Route> lastStackRoute() const override { return resolve_()->lastStackRoute(); }
    rx::Observable<bool> returnable() const override { return resolve_()->returnable(); }
    rx::Observable<NavigationOutput> output() override { return resolve_()->output(); }
    NavigationOutput next(const Route& route) override { return resolve_()->next(route); }
    NavigationOutput back() override { return resolve_()->back(); }
    rx::Observable<bool> exists(const Route& route) const override { return resolve_()->exists(route); }

private:
    std::function<std::shared_ptr<RouterProtocol>()> resolve_;
};

std::function<ExploreServices()>& provider()
{
    static std::function<ExploreServices()> value;
    return value;
}

ExploreServices offline()
{
    console(QStringLiteral("Catalogue screens: no services were provided; they show nothing"));
    return ExploreServices{std::make_shared<OfflineRepository>(), std::make_shared<OfflineReachability>(),
                           std::make_shared<OfflineRouter>(), nullptr, nullptr, std::make_shared<OfflineQueueService>(),
                           nullptr, nullptr, nullptr};
}

} // namespace

ExploreServices ExploreServices::shared()
{
    return provider() ? provider()() : offline();
}

std::shared_ptr<RouterProtocol> ExploreServices::deferredRouter(std::function<std::shared_ptr<RouterProtocol>()> resolve)
{
    return std::make_shared<DeferredRouter>(std::move(resolve));
}

void ExploreServices::setProvider(std::function<ExploreServices()> value)
{
    provider() = std::move(value);
}

} // namespace velora
