#pragma once

#include "Service/DIProtocol.h"

namespace velora {

// Reaches the process-wide container. The container registers itself here when it is built; the
// screens sit below it and reach it only through this point.
class ServiceInjectable {
public:
    // The registered container; without one, a container whose getters all return nothing
    // (announced once on the console), so that a screen shows its empty state.
    DIProtocol& services() const;

    // The registered container, or none in a process that has not built one (a test).
    static DIProtocol* registered();
    static void registerContainer(DIProtocol* container);

protected:
    ~ServiceInjectable() = default;
};

} // namespace velora
