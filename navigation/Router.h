#pragma once

#include "navigation/ControllerFactory.h"
#include "navigation/RouterProtocol.h"
#include "rx/Observable.h"
#include "rx/PublishSubject.h"

#include <memory>

namespace velora {

// Stand-in: takes routes and navigates nowhere; each route prints one console line and goes out
// on `requests()`. The navigation issue brings the state, the strategies and the screens.
class Router final : public RouterProtocol {
public:
    Router(std::shared_ptr<ControllerFactory> controllerFactory, std::shared_ptr<class StrategyFactory> strategyFactory);
    ~Router() override;

    rx::AnyObserver<Route> moveNext() const override { return moveNext_.asObserver(); }
    rx::Observable<Route> requests() const { return moveNext_.asObservable(); }

private:
    std::shared_ptr<ControllerFactory> controllerFactory_;
    std::shared_ptr<StrategyFactory> strategyFactory_;
    rx::PublishSubject<Route> moveNext_;
    rx::Disposable logging_;
};

} // namespace velora
