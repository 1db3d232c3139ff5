/*
 * Supplies the shared back step, which stops at a stack's root.
 */
#include "CommonRouterStrategy.h"

namespace velora {

StrategyResult CommonRouterStrategy::back(const RouterContext& context) const
{
    const auto& stack = context.state.actualStack();
    // With one entry left nothing is dropped, and the state comes back unchanged.
    if (stack.size() < 2)
        return {context.state, Transition::none};
    return {context.state.dropLast(stack), Transition::pop};
}

State CommonRouterStrategy::leave(const Route&, const RouterContext& context) const
{
    return context.state;
}

} // namespace velora
