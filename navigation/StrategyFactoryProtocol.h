#pragma once

#include "navigation/Route.h"

namespace velora {

class RouterStrategy;

// Hands out the strategy that handles a route; the same instance for routes of one kind.
class StrategyFactoryProtocol {
public:
    virtual ~StrategyFactoryProtocol() = default;
    virtual RouterStrategy& create(const Route& route) const = 0;
};

} // namespace velora
