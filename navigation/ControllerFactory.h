#pragma once

#include "navigation/ControllerFactoryProtocol.h"

namespace velora {

// Builds the screen of every route: a new view model and view controller per call.
class ControllerFactory final : public ControllerFactoryProtocol {
public:
    // Fatal for `initial`, which the initial strategy serves with `explore`.
    std::shared_ptr<kit::ViewController> create(const Route& route) const override;
};

} // namespace velora
