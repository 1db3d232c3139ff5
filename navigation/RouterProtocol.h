#pragma once

#include "navigation/Route.h"
#include "rx/AnyObserver.h"

namespace velora {

// Stand-in: the navigation core's interface, reduced to the input the shell uses.
class RouterProtocol {
public:
    virtual ~RouterProtocol() = default;
    // Each route sent in requests a navigation to it.
    virtual rx::AnyObserver<Route> moveNext() const = 0;
};

} // namespace velora
