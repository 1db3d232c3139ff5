#include "ModalStrategy.h"

namespace velora {

StrategyResult ModalStrategy::back(const RouterContext& context) const
{
    return {CommonRouterStrategy::back(context).first, Transition::none};
}

StrategyResult ModalStrategy::comes(const Route& route, const RouterContext& context) const
{
    State state = pushed(route, context);
    state.returnable = false;
    return {state, Transition::modal};
}

State ModalStrategy::leave(const Route&, const RouterContext& context) const
{
    return context.state.dropLast(context.state.actualStack());
}

} // namespace velora
