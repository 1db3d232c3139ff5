#pragma once

#include "navigation/Strategies/StackStrategy.h"

namespace velora {

// A collection already on top stays as it is; any other is pushed.
class CollectionStrategy : public StackStrategy {
public:
    StrategyResult comes(const Route& route, const RouterContext& context) const override;
};

} // namespace velora
