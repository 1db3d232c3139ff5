#pragma once

#include "navigation/Strategies/CommonRouterStrategy.h"

namespace velora {

// The tab on screen chosen again goes back to its root; another tab shows its own stack.
class TabStrategy : public CommonRouterStrategy {
public:
    StrategyResult comes(const Route& route, const RouterContext& context) const override;
};

} // namespace velora
