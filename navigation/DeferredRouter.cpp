/*
 * A router that looks up the real one through a callback at each use, so it can be handed out
 * before the real router exists. Plain calls resolve at once; the two observers resolve when a
 * value is sent.
 */
#include "DeferredRouter.h"

namespace velora {

namespace {

class DeferredRouter final : public RouterProtocol {
public:
    explicit DeferredRouter(std::function<std::shared_ptr<RouterProtocol>()> resolve) : resolve_(std::move(resolve)) {}

    ViewControllers controllers() const override { return resolve_()->controllers(); }
    rx::AnyObserver<Route> moveNext() const override
    {
        // Captures a copy of the callback, not this, so the observer can outlive this object.
        // Merely asking for the observer resolves nothing.
        return rx::AnyObserver<Route>([resolve = resolve_](const Route& route) { resolve()->moveNext().onNext(route); });
    }
    rx::AnyObserver<rx::Unit> moveBack() const override
    {
        return rx::AnyObserver<rx::Unit>([resolve = resolve_](const rx::Unit& unit) { resolve()->moveBack().onNext(unit); });
    }
    // Resolved when called, not when subscribed to, so the real router must be available by then.
    rx::Observable<Route> lastRoute() const override { return resolve_()->lastRoute(); }
    rx::Observable<Route> lastStackRoute() const override { return resolve_()->lastStackRoute(); }
    rx::Observable<bool> returnable() const override { return resolve_()->returnable(); }
    rx::Observable<NavigationOutput> output() override { return resolve_()->output(); }
    NavigationOutput next(const Route& route) override { return resolve_()->next(route); }
    NavigationOutput back() override { return resolve_()->back(); }
    rx::Observable<bool> exists(const Route& route) const override { return resolve_()->exists(route); }

private:
    // Runs anew on every use, its result not kept here; it must return a router, since the result
    // is dereferenced at once.
    std::function<std::shared_ptr<RouterProtocol>()> resolve_;
};


} // namespace

std::shared_ptr<RouterProtocol> deferredRouter(std::function<std::shared_ptr<RouterProtocol>()> resolve)
{
    return std::make_shared<DeferredRouter>(std::move(resolve));
}

} // namespace velora
