/*
 * Ignores a request for the collection already on top, returning the state unchanged with no
 * transition; any other request goes to StackStrategy.
 */
#include "CollectionStrategy.h"

namespace velora {

StrategyResult CollectionStrategy::comes(const Route& route, const RouterContext& context) const
{
    const Route& top = context.state.actualStack().back().first;
    if (route.is(Route::Kind::collection) && top.is(Route::Kind::collection) && route.id == top.id)
        return {context.state, Transition::none};
    return StackStrategy::comes(route, context);
}

} // namespace velora
