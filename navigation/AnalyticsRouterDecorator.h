#pragma once

#include "navigation/RouterProtocol.h"

#include <memory>

namespace velora {

class TrackerServiceProtocol;

// Stand-in: forwards every route to the wrapped router and reports no screen change yet; the
// navigation issue brings the screen events.
class AnalyticsRouterDecorator final : public RouterProtocol {
public:
    AnalyticsRouterDecorator(std::shared_ptr<RouterProtocol> router, std::shared_ptr<TrackerServiceProtocol> tracker);

    rx::AnyObserver<Route> moveNext() const override { return router_->moveNext(); }
    const std::shared_ptr<RouterProtocol>& router() const { return router_; }

private:
    std::shared_ptr<RouterProtocol> router_;
    std::shared_ptr<TrackerServiceProtocol> tracker_;
};

} // namespace velora
