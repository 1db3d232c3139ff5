#pragma once

#include "navigation/Strategies/CommonRouterStrategy.h"

#include <memory>

namespace velora {

// One search screen per stack, reused for every query; other routes go to the wrapped strategy.
class SearchStrategy : public CommonRouterStrategy {
public:
    explicit SearchStrategy(std::unique_ptr<RouterStrategy> strategy) : _strategy(std::move(strategy)) {}

    StrategyResult comes(const Route& route, const RouterContext& context) const override;
    State leave(const Route& route, const RouterContext& context) const override;

private:
    std::unique_ptr<RouterStrategy> _strategy;
};

} // namespace velora
