#pragma once

#include "navigation/Strategies/StackStrategy.h"

namespace velora {

// A screen over the content that goes away with the next step, whatever it is; only the
// keep-running question lies over such a screen and leaves it as it was.
class ModalStrategy : public StackStrategy {
public:
    StrategyResult back(const RouterContext& context) const override;
    StrategyResult comes(const Route& route, const RouterContext& context) const override;
    State leave(const Route& route, const RouterContext& context) const override;
};

} // namespace velora
