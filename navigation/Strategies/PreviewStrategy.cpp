/*
 * Opens previews on top of the actual stack, or passes the next image's id to an image preview
 * already there. Opening and closing both use the replace transition, not push and pop.
 */
#include "PreviewStrategy.h"

#include "screens/preview/ImagePreviewViewController.h"
#include "screens/preview/ImagePreviewViewModel.h"

namespace velora {

StrategyResult PreviewStrategy::back(const RouterContext& context) const
{
    return {CommonRouterStrategy::back(context).first, Transition::replace};
}

StrategyResult PreviewStrategy::comes(const Route& route, const RouterContext& context) const
{
    const auto& stack = context.state.actualStack();
    const auto& top = stack.back();
    if (top.first.is(Route::Kind::image) && route.is(Route::Kind::image)) {
        // A top screen of another class fails the cast, and the route is pushed instead.
        if (auto* preview = dynamic_cast<ImagePreviewViewController*>(top.second.get())) {
            preview->viewModel()->imgId().onNext(route.id);
            return {context.state.replace(stack, route), Transition::none};
        }
    }
    return {pushed(route, context), Transition::replace};
}

} // namespace velora
