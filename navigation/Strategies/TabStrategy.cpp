/*
 * Matches a tab to its stack by the route of the stack's first entry, and creates a stack with a
 * new screen only when none matches.
 */
#include "TabStrategy.h"

namespace velora {

StrategyResult TabStrategy::comes(const Route& route, const RouterContext& context) const
{
    const State& state = context.state;
    const auto& actual = state.actualStack();
    if (actual.front().first == route)
        return {state.replace({actual.front()}, route), Transition::pop};
    // A stack found here keeps its upper entries.
    for (const auto& stack : state.stacks) {
        if (stack.front().first == route)
            return {state.replace(stack, route), Transition::replace};
    }
    return {state.replace({{route, context.router.factory().controller->create(route)}}, route), Transition::replace};
}

} // namespace velora
