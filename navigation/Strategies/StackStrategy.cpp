/*
 * Adds a screen by copying the actual stack, appending the entry and having the state replace its
 * stack with the copy.
 */
#include "StackStrategy.h"

namespace velora {

State StackStrategy::pushed(const Route& route, const RouterContext& context)
{
    auto stack = context.state.actualStack();
    stack.emplace_back(route, context.router.factory().controller->create(route));
    return context.state.replace(stack, route);
}

StrategyResult StackStrategy::comes(const Route& route, const RouterContext& context) const
{
    return {pushed(route, context), Transition::push};
}

} // namespace velora
