#pragma once

#include "navigation/RouterStrategy.h"

namespace velora {

// The router's first step: a new state holding the Explore stack alone.
class InitialStrategy : public RouterStrategy {
public:
    StrategyResult back(const RouterContext& context) const override;
    StrategyResult comes(const Route& route, const RouterContext& context) const override;
    State leave(const Route& route, const RouterContext& context) const override;
};

} // namespace velora
