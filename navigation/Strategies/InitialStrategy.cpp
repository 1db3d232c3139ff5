/*
 * Builds the router's starting state from scratch, whatever route it is given; a back step from
 * here, or leaving through this strategy, is fatal.
 */
#include "InitialStrategy.h"

#include "foundation/Fatal.h"

namespace velora {

StrategyResult InitialStrategy::back(const RouterContext&) const
{
    fatal(QStringLiteral("undefined"));
}

StrategyResult InitialStrategy::comes(const Route&, const RouterContext& context) const
{
    State state;
    // One stack with one entry, hence index 0 and no back step.
    state.stacks = {{{Route::explore(), context.router.factory().controller->create(Route::explore())}}};
    state.actualStackIndex = 0;
    state.recentRoute = Route::explore();
    state.returnable = false;
    return {state, Transition::none};
}

State InitialStrategy::leave(const Route&, const RouterContext&) const
{
    fatal(QStringLiteral("undefined"));
}

} // namespace velora
