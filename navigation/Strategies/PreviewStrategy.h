#pragma once

#include "navigation/Strategies/StackStrategy.h"

namespace velora {

// An open preview moves to the new image in place; otherwise a preview fades in.
class PreviewStrategy : public StackStrategy {
public:
    StrategyResult back(const RouterContext& context) const override;
    StrategyResult comes(const Route& route, const RouterContext& context) const override;
};

} // namespace velora
