#pragma once

#include "navigation/Strategies/CommonRouterStrategy.h"

namespace velora {

// Pushes a new screen for the route onto the stack on screen.
class StackStrategy : public CommonRouterStrategy {
public:
    StrategyResult comes(const Route& route, const RouterContext& context) const override;

protected:
    // The state with the route's new screen on top of the actual stack.
    static State pushed(const Route& route, const RouterContext& context);
};

} // namespace velora
