#pragma once

#include "Service/DIProtocol.h"

namespace velora {

// Reaches the process-wide container.
class ServiceInjectable {
public:
    DIProtocol& services() const;

protected:
    ~ServiceInjectable() = default;
};

} // namespace velora
