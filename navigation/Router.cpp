/*
 * Turns navigation requests into new states, leaving the decisions to strategies. Requests sent to
 * the two subjects take effect only through the stream built by output(), while next() and back()
 * can also be called directly. Both end in update(), which stores the state, publishes it and
 * returns the screens with the transition.
 */
#include "Router.h"

#include "navigation/RouterStrategy.h"
#include "rx/Rx.h"

#include <algorithm>
#include <optional>

namespace velora {

Router::Router(std::shared_ptr<ControllerFactoryProtocol> controllerFactory,
               std::shared_ptr<StrategyFactoryProtocol> strategyFactory)
    : factory_{std::move(controllerFactory), std::move(strategyFactory)}
    , stateContainer_(current_)
    , lastRoute_(stateContainer_.asObservable().map([](const State& state) { return *state.recentRoute; }).share())
    , lastStackRoute_(
          stateContainer_.asObservable().map([](const State& state) { return state.actualStack().back().first; }).share())
    , returnable_(stateContainer_.asObservable().map([](const State& state) { return state.returnable; }).share())
{
    // Must run before anyone subscribes: the empty starting state has no recentRoute and no actual
    // stack, and the streams above read these unconditionally.
    next(Route::initial());
}

Router::~Router()
{
    stateContainer_.dispose();
}

rx::Observable<NavigationOutput> Router::output()
{
    if (output_)
        return *output_;
    // The router must already be owned by a shared_ptr here. A strong pointer in the closures
    // would form a cycle, since the router keeps output_.
    std::weak_ptr<Router> weak = weak_from_this();
    auto nextRequests = nextSubject_.asObservable().map([](const Route& route) { return std::optional<Route>(route); });
    auto backRequests = backSubject_.asObservable().map([](const rx::Unit&) { return std::optional<Route>(); });
    // The step runs after the merge, which hands on a request made during a delivery (by a
    // subscriber of the state streams) only once that delivery has returned: each step's screens
    // go out before the next step begins.
    output_ = rx::merge(nextRequests, backRequests)
                  .filter([weak](const std::optional<Route>&) { return !weak.expired(); })
                  .map([weak](const std::optional<Route>& request) {
                      const auto router = weak.lock();
                      return request ? router->next(*request) : router->back();
                  })
                  .share();
    return *output_;
}

NavigationOutput Router::next(const Route& route)
{
    // The first step has no route to leave. The state after leaving is only input for comes() and
    // is not published by itself.
    State left = current_;
    if (current_.recentRoute)
        left = factory_.strategy->create(*current_.recentRoute).leave(route, RouterContext{*this, current_});
    return update(factory_.strategy->create(route).comes(route, RouterContext{*this, left}));
}

NavigationOutput Router::back()
{
    // The top of the visible stack picks the strategy here, not recentRoute as in next().
    const Route& top = current_.actualStack().back().first;
    return update(factory_.strategy->create(top).back(RouterContext{*this, current_}));
}

NavigationOutput Router::update(const StrategyResult& input)
{
    // Stored before publishing, so a subscriber that calls controllers() gets the new screens.
    current_ = input.first;
    stateContainer_.onNext(current_);
    return {current_.controllers(), input.second};
}

rx::Observable<bool> Router::exists(const Route& route) const
{
    // The route is captured by value, since the stream may outlive the caller's reference.
    return stateContainer_.asObservable().map([route](const State& state) {
        return std::any_of(state.stacks.begin(), state.stacks.end(), [&route](const State::Stack& stack) {
            return std::any_of(stack.begin(), stack.end(),
                               [&route](const State::Entry& entry) { return entry.first == route; });
        });
    });
}

} // namespace velora
