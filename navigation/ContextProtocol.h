/*
 * An interface through which two shared factories, for controllers and for strategies, are reached
 * together; it returns a reference, so the implementer must keep the struct alive.
 */
#pragma once

#include "navigation/ControllerFactoryProtocol.h"
#include "navigation/StrategyFactoryProtocol.h"

#include <memory>

namespace velora {

// What strategies reach through the router.
class ContextProtocol {
public:
    struct Factories {
        std::shared_ptr<ControllerFactoryProtocol> controller;
        std::shared_ptr<StrategyFactoryProtocol> strategy;
    };

    virtual ~ContextProtocol() = default;
    virtual const Factories& factory() const = 0;
};

} // namespace velora
