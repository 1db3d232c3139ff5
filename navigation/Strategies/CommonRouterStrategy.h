#pragma once

#include "navigation/RouterStrategy.h"

namespace velora {

// Leaving keeps the state; a back step drops the top entry with a pop. Arriving is for subclasses.
class CommonRouterStrategy : public RouterStrategy {
public:
    StrategyResult back(const RouterContext& context) const override;
    StrategyResult comes(const Route& route, const RouterContext& context) const override = 0;
    State leave(const Route& route, const RouterContext& context) const override;
};

} // namespace velora
