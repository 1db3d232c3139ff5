#pragma once

#include "navigation/Route.h"

#include <memory>

namespace velora {

namespace kit {
class ViewController;
}

// Builds the screen for a route: a new one on every call, owned by the caller.
class ControllerFactoryProtocol {
public:
    virtual ~ControllerFactoryProtocol() = default;
    virtual std::shared_ptr<kit::ViewController> create(const Route& route) const = 0;
};

} // namespace velora
