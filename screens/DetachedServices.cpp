/*
 * Supplies inert implementations of three service interfaces. Most streams neither emit nor
 * complete, so bindings to them receive nothing; observers handed out swallow what they get;
 * existence checks and the network state answer false. Each factory call makes a fresh object, and
 * none of the objects holds state of its own.
 */
#include "DetachedServices.h"

#include "data/Repository/RepositoryProtocol.h"
#include "foundation/Reachability.h"
#include "navigation/RouterProtocol.h"
#include "rx/Rx.h"

namespace velora {

namespace {

template<class T>
rx::Observable<T> silent()
{
    // Unlike empty(), never() does not complete either, so an operator waiting for the end of the
    // stream is not set off.
    return rx::Observable<T>::never();
}

template<class T>
rx::AnyObserver<T> nowhere()
{
    // The handler takes each value and does nothing, so a request sent to moveNext() or like() has
    // no effect and raises no error.
    return rx::AnyObserver<T>(std::function<void(const T&)>([](const T&) {}));
}

class DetachedRepository final : public RepositoryProtocol {
public:
    Events<std::vector<Section>> sections(Signal) const override { return silent<rx::Event<std::vector<Section>>>(); }
    Events<std::vector<PreviewSegment>> categories(Signal) const override { return silent<rx::Event<std::vector<PreviewSegment>>>(); }
    Events<std::vector<Collection>> favorites(Signal) const override { return silent<rx::Event<std::vector<Collection>>>(); }
    Events<Image> image(const QString&, bool, Signal) const override { return silent<rx::Event<Image>>(); }
    Events<Category> category(const QString&, bool, Signal) const override { return silent<rx::Event<Category>>(); }
    Events<Collection> collection(const QString&, bool, Signal) const override { return silent<rx::Event<Collection>>(); }
    Events<Section> section(const QString&, bool, Signal) const override { return silent<rx::Event<Section>>(); }
    rx::AnyObserver<bool> like(const QString&) const override { return nowhere<bool>(); }
    rx::AnyObserver<bool> like(const QString&, const QString&) const override { return nowhere<bool>(); }
    rx::AnyObserver<LikeSets> likeImages(const QString&) const override { return nowhere<LikeSets>(); }
    rx::AnyObserver<LikeSets> like() const override { return nowhere<LikeSets>(); }

protected:
    rx::Observable<bool> existsOfType(const std::type_info&, const AnyQuery&) const override
    {
        // Answers with false and completes, where silent() would leave a caller waiting for the
        // answer.
        return rx::Observable<bool>::just(false);
    }
};

class DetachedReachability final : public Reachability {
public:
    // Agrees with changes(), which emits nothing: false remains the state for the object's whole
    // life.
    bool isReachable() const override { return false; }
    rx::Observable<bool> changes() const override { return silent<bool>(); }
};

class DetachedRouter final : public RouterProtocol {
public:
    ViewControllers controllers() const override { return {}; }
    rx::AnyObserver<Route> moveNext() const override { return nowhere<Route>(); }
    rx::AnyObserver<rx::Unit> moveBack() const override { return nowhere<rx::Unit>(); }
    rx::Observable<Route> lastRoute() const override { return silent<Route>(); }
    rx::Observable<Route> lastStackRoute() const override { return silent<Route>(); }
    rx::Observable<bool> returnable() const override { return silent<bool>(); }
    rx::Observable<NavigationOutput> output() override { return silent<NavigationOutput>(); }
    // The route is ignored and the output asks for no transition, so a caller that needs a return
    // value still gets one.
    NavigationOutput next(const Route&) override { return {{}, Transition::none}; }
    NavigationOutput back() override { return {{}, Transition::none}; }
    rx::Observable<bool> exists(const Route&) const override { return rx::Observable<bool>::just(false); }
};

} // namespace

std::shared_ptr<RepositoryProtocol> detachedRepository()
{
    return std::make_shared<DetachedRepository>();
}

std::shared_ptr<Reachability> detachedReachability()
{
    return std::make_shared<DetachedReachability>();
}

std::shared_ptr<RouterProtocol> detachedRouter()
{
    return std::make_shared<DetachedRouter>();
}

} // namespace velora
