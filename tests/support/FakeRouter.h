#pragma once

#include "navigation/RouterProtocol.h"

#include <QList>

namespace velora::test {

// Counts the steps it is asked for and answers with a stack the test sets.
class FakeRouter final : public RouterProtocol {
public:
    ViewControllers controllers() const override { return stack; }
    rx::AnyObserver<Route> moveNext() const override
    {
        return rx::AnyObserver<Route>([this](const Route& route) { nextRoutes.append(route); });
    }
    rx::AnyObserver<rx::Unit> moveBack() const override
    {
        return rx::AnyObserver<rx::Unit>([this](const rx::Unit&) { ++backSteps; });
    }
    rx::Observable<Route> lastRoute() const override { return rx::Observable<Route>::never(); }
    rx::Observable<Route> lastStackRoute() const override { return rx::Observable<Route>::never(); }
    rx::Observable<bool> returnable() const override { return rx::Observable<bool>::just(false); }
    rx::Observable<NavigationOutput> output() override { return rx::Observable<NavigationOutput>::never(); }
    NavigationOutput next(const Route& route) override
    {
        nextRoutes.append(route);
        return {stack, Transition{}};
    }
    NavigationOutput back() override
    {
        ++backSteps;
        return {stack, Transition{}};
    }
    rx::Observable<bool> exists(const Route&) const override { return rx::Observable<bool>::just(false); }

    ViewControllers stack;
    mutable int backSteps = 0;
    mutable QList<Route> nextRoutes;
};

} // namespace velora::test
