#pragma once

#include "Analytics/TrackerService.h"
#include "navigation/RouterProtocol.h"
#include "rx/DisposeBag.h"

#include <memory>
#include <optional>
#include <utility>

namespace velora {

class TrackerServiceProtocol;

// The router every screen receives: passes every member through to the wrapped router and
// reports the top-level screens entered and the time spent on a collection.
class AnalyticsRouterDecorator final : public RouterProtocol {
public:
    AnalyticsRouterDecorator(std::shared_ptr<RouterProtocol> router, std::shared_ptr<TrackerServiceProtocol> tracker);
    ~AnalyticsRouterDecorator() override;

    ViewControllers controllers() const override { return router_->controllers(); }
    rx::AnyObserver<Route> moveNext() const override { return router_->moveNext(); }
    rx::AnyObserver<rx::Unit> moveBack() const override { return router_->moveBack(); }
    rx::Observable<Route> lastRoute() const override { return router_->lastRoute(); }
    rx::Observable<Route> lastStackRoute() const override { return router_->lastStackRoute(); }
    rx::Observable<bool> returnable() const override { return router_->returnable(); }
    rx::Observable<NavigationOutput> output() override { return router_->output(); }
    NavigationOutput next(const Route& route) override { return router_->next(route); }
    NavigationOutput back() override { return router_->back(); }
    rx::Observable<bool> exists(const Route& route) const override { return router_->exists(route); }

    const std::shared_ptr<RouterProtocol>& router() const { return router_; }

    // A route with the moment it arrived, in seconds on the steady clock.
    struct StampedRoute {
        Route route;
        double time = 0;
    };
    using StampedPair = std::pair<StampedRoute, StampedRoute>;
    // The event a step from the previous route to the current one reports, if any.
    static std::optional<TrackerService::Event> extract(const StampedPair& pair);

private:
    std::shared_ptr<RouterProtocol> router_;
    rx::Observable<StampedPair> compositeItem_;
    rx::DisposeBag disposeBag_;
};

} // namespace velora
