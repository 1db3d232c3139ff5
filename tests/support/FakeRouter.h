#pragma once

#include "navigation/RouterProtocol.h"
#include "rx/BehaviorSubject.h"
#include "rx/PublishSubject.h"
#include "rx/Rx.h"

#include <QList>

namespace velora::test {

// A router that navigates nowhere: the test publishes the routes, and reads the steps it was
// asked for (`nextRoutes`, `backSteps`) or hears them on `moveNext`. As the real one,
// lastRoute gives the current route only to the subscriber that connects it.
class FakeRouter final : public RouterProtocol {
public:
    explicit FakeRouter(Route current = Route::explore())
        : current_(std::move(current)), lastRoute_(current_.asObservable().share())
    {
    }

    void publish(const Route& route) { current_.onNext(route); }

    ViewControllers controllers() const override { return stack; }
    rx::AnyObserver<Route> moveNext() const override
    {
        return rx::AnyObserver<Route>([this](const Route& route) {
            nextRoutes.append(route);
            next_.onNext(route);
        });
    }
    rx::AnyObserver<rx::Unit> moveBack() const override
    {
        return rx::AnyObserver<rx::Unit>([this](const rx::Unit& unit) {
            ++backSteps;
            back_.onNext(unit);
        });
    }
    // What moveNext and moveBack were sent.
    rx::Observable<Route> nextRequests() const { return next_.asObservable(); }
    rx::Observable<rx::Unit> backRequests() const { return back_.asObservable(); }
    rx::Observable<Route> lastRoute() const override { return lastRoute_; }
    rx::Observable<Route> lastStackRoute() const override { return lastRoute_; }
    rx::Observable<bool> returnable() const override { return returnable_.asObservable(); }
    rx::Observable<NavigationOutput> output() override { return output_.asObservable(); }
    NavigationOutput next(const Route& route) override
    {
        nextRoutes.append(route);
        publish(route);
        return {stack, Transition::none};
    }
    NavigationOutput back() override
    {
        ++backSteps;
        return {stack, Transition::none};
    }
    rx::Observable<bool> exists(const Route&) const override { return rx::Observable<bool>::just(false); }

    ViewControllers stack;
    mutable int backSteps = 0;
    mutable QList<Route> nextRoutes;

private:
    rx::BehaviorSubject<Route> current_;
    rx::Observable<Route> lastRoute_;
    rx::PublishSubject<Route> next_;
    rx::PublishSubject<rx::Unit> back_;
    rx::PublishSubject<bool> returnable_;
    rx::PublishSubject<NavigationOutput> output_;
};

} // namespace velora::test
