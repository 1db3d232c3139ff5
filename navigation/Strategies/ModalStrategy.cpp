#include "ModalStrategy.h"

namespace velora {

StrategyResult ModalStrategy::back(const RouterContext& context) const
{
    return {CommonRouterStrategy::back(context).first, Transition::none};
}

StrategyResult ModalStrategy::comes(const Route& route, const RouterContext& context) const
{
    State state = pushed(route, context);
    // The question to keep the program running is a window of its own over the page, which
    // stays as it was; the pages that cover the content offer no back step.
    state.returnable = route.is(Route::Kind::askToKeepMenuApp) && context.state.returnable;
    return {state, Transition::modal};
}

State ModalStrategy::leave(const Route&, const RouterContext& context) const
{
    return context.state.dropLast(context.state.actualStack());
}

} // namespace velora
