#pragma once

#include "Rivulo/ContainerSubject.h"
#include "navigation/ContextProtocol.h"
#include "navigation/RouterProtocol.h"
#include "navigation/RouterStrategy.h"
#include "navigation/State.h"
#include "rx/PublishSubject.h"

#include <memory>
#include <optional>

namespace velora {

// The navigation core: each request asks the strategy of the route being left and of the route
// reached for the next state, stores and publishes it, and then emits the screens on `output`.
// Main thread only.
class Router final : public RouterProtocol, public ContextProtocol, public std::enable_shared_from_this<Router> {
public:
    // Performs the first navigation at once: the Explore stack.
    Router(std::shared_ptr<ControllerFactoryProtocol> controllerFactory,
           std::shared_ptr<StrategyFactoryProtocol> strategyFactory);
    ~Router() override;

    ViewControllers controllers() const override { return current_.controllers(); }
    rx::AnyObserver<Route> moveNext() const override { return nextSubject_.asObserver(); }
    rx::AnyObserver<rx::Unit> moveBack() const override { return backSubject_.asObserver(); }
    rx::Observable<Route> lastRoute() const override { return lastRoute_; }
    rx::Observable<Route> lastStackRoute() const override { return lastStackRoute_; }
    rx::Observable<bool> returnable() const override { return returnable_; }
    rx::Observable<NavigationOutput> output() override;
    NavigationOutput next(const Route& route) override;
    NavigationOutput back() override;
    rx::Observable<bool> exists(const Route& route) const override;

    const Factories& factory() const override { return factory_; }

    // Every route sent into moveNext, carried out or not.
    rx::Observable<Route> requests() const { return nextSubject_.asObservable(); }

private:
    NavigationOutput update(const StrategyResult& input);

    Factories factory_;
    State current_;
    rx::PublishSubject<Route> nextSubject_;
    rx::PublishSubject<rx::Unit> backSubject_;
    ContainerSubject<State> stateContainer_;
    rx::Observable<Route> lastRoute_;
    rx::Observable<Route> lastStackRoute_;
    rx::Observable<bool> returnable_;
    std::optional<rx::Observable<NavigationOutput>> output_;
};

} // namespace velora
