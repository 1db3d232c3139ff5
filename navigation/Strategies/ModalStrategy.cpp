#include "ModalStrategy.h"

namespace velora {

namespace {

bool isQuestion(const Route& route)
{
    return route.is(Route::Kind::askToKeepMenuApp);
}

} // namespace

StrategyResult ModalStrategy::back(const RouterContext& context) const
{
    State state = CommonRouterStrategy::back(context).first;
    // The question hands the page under it back as it found it, back step included.
    if (isQuestion(context.state.actualStack().back().first))
        state.returnable = context.state.returnable;
    return {state, Transition::none};
}

StrategyResult ModalStrategy::comes(const Route& route, const RouterContext& context) const
{
    State state = pushed(route, context);
    // The question to keep the program running is a window of its own over the page, which
    // stays as it was; the pages that cover the content offer no back step.
    state.returnable = isQuestion(route) && context.state.returnable;
    return {state, Transition::modal};
}

State ModalStrategy::leave(const Route& route, const RouterContext& context) const
{
    // The question comes over a covering page too, and leaves it in place, also for a question
    // asked again. Any other step takes the covering pages on top away, the question and the
    // page it lay over.
    const auto& stack = context.state.actualStack();
    if (isQuestion(route))
        return isQuestion(stack.back().first) ? context.state.dropLast(stack, context.state.returnable) : context.state;
    State state = context.state;
    const auto covers = [&](const State& each) {
        return each.actualStack().size() > 1
               && &context.router.factory().strategy->create(each.actualStack().back().first) == this;
    };
    while (covers(state))
        state = state.dropLast(state.actualStack());
    return state;
}

} // namespace velora
