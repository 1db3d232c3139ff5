#pragma once

#include "navigation/Route.h"
#include "rx/AnyObserver.h"
#include "rx/Observable.h"
#include "rx/Unit.h"

#include <memory>
#include <utility>
#include <vector>

namespace velora {

namespace kit {
class ViewController;
}

using ViewControllers = std::vector<std::shared_ptr<kit::ViewController>>;
// The screens of the stack on screen, bottom first, and how to put them on the window.
using NavigationOutput = std::pair<ViewControllers, Transition>;

// The navigation core as every screen sees it.
class RouterProtocol {
public:
    virtual ~RouterProtocol() = default;

    virtual ViewControllers controllers() const = 0;
    // Each route sent in requests a navigation to it.
    virtual rx::AnyObserver<Route> moveNext() const = 0;
    virtual rx::AnyObserver<rx::Unit> moveBack() const = 0;
    // The route of each step; the current one only to the subscriber that connects the stream.
    virtual rx::Observable<Route> lastRoute() const = 0;
    virtual rx::Observable<Route> lastStackRoute() const = 0;
    virtual rx::Observable<bool> returnable() const = 0;
    // The result of every request; a request made while nothing subscribes here is dropped.
    virtual rx::Observable<NavigationOutput> output() = 0;
    virtual NavigationOutput next(const Route& route) = 0;
    virtual NavigationOutput back() = 0;
    // Whether any stack holds an entry equal to `route`: at once, then after every step.
    virtual rx::Observable<bool> exists(const Route& route) const = 0;
};

} // namespace velora
