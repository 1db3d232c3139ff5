#pragma once

#include "navigation/ContextProtocol.h"
#include "navigation/State.h"

#include <utility>

namespace velora {

// What every strategy call is given: the router and a navigation state.
struct RouterContext {
    const ContextProtocol& router;
    const State& state;
};

using StrategyResult = std::pair<State, Transition>;

// The rule for one kind of route: how the state changes on arriving, leaving and stepping back.
class RouterStrategy {
public:
    virtual ~RouterStrategy() = default;
    virtual StrategyResult back(const RouterContext& context) const = 0;
    virtual StrategyResult comes(const Route& route, const RouterContext& context) const = 0;
    // `route` is the destination; the context's state is the current one.
    virtual State leave(const Route& route, const RouterContext& context) const = 0;
};

} // namespace velora
