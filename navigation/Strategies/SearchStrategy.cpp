/*
 * Keeps a stack to one search screen by looking for an existing entry before the wrapped strategy
 * may push another. Routes of other kinds pass through to that strategy.
 */
#include "SearchStrategy.h"

#include "screens/library/SearchViewController.h"
#include "screens/library/SearchViewModel.h"

#include <algorithm>

namespace velora {

namespace {

State::Stack::const_iterator firstSearchEntry(const State::Stack& stack)
{
    return std::find_if(stack.begin(), stack.end(),
                        [](const State::Entry& entry) { return entry.first.is(Route::Kind::search); });
}

} // namespace

StrategyResult SearchStrategy::comes(const Route& route, const RouterContext& context) const
{
    if (!route.is(Route::Kind::search))
        return _strategy->comes(route, context);
    const auto& stack = context.state.actualStack();
    const auto found = firstSearchEntry(stack);
    if (found == stack.end())
        return {_strategy->comes(route, context).first, Transition::none};
    // Entries above the search screen go; an empty query takes the search screen too. From
    // explore, search, image, a query keeps explore and search, an empty one only explore.
    const State::Stack kept(stack.begin(), route.query.isEmpty() ? found : found + 1);
    if (auto* search = dynamic_cast<SearchViewController*>(kept.back().second.get()))
        search->viewModel()->searchQuery().onNext(route.query);
    return {context.state.replace(kept, route), Transition::none};
}

State SearchStrategy::leave(const Route& route, const RouterContext& context) const
{
    const auto& stack = context.state.actualStack();
    const auto found = firstSearchEntry(stack);
    // Going to a root cuts the stack from its search entry upwards, so it shows no search when
    // chosen again.
    if (route.isRoot() && found != stack.end())
        return context.state.replace(State::Stack(stack.begin(), found), route);
    return _strategy->leave(route, context);
}

} // namespace velora
