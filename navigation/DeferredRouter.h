#pragma once

#include "navigation/RouterProtocol.h"

#include <functional>
#include <memory>

namespace velora {

// A router that asks `resolve` for the real one at each use: the container builds its router on
// first read, and that router builds the first screens, which hold this one meanwhile.
std::shared_ptr<RouterProtocol> deferredRouter(std::function<std::shared_ptr<RouterProtocol>()> resolve);

} // namespace velora
