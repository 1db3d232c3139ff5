#pragma once

#include "navigation/ControllerFactoryProtocol.h"

#include <memory>

namespace velora {

class DIProtocol;
class Preferences;

// Builds the screen of every route: a new view model and view controller per call.
class ControllerFactory final : public ControllerFactoryProtocol {
public:
    // The tutorial page ends the first launch in `preferences`; the process's when none.
    // The image preview acts through `services`, which it needs.
    explicit ControllerFactory(std::shared_ptr<Preferences> preferences = nullptr, DIProtocol* services = nullptr)
        : preferences_(std::move(preferences)), services_(services)
    {
    }

    // Fatal for `initial`, which the initial strategy serves with `explore`.
    std::shared_ptr<kit::ViewController> create(const Route& route) const override;

private:
    std::shared_ptr<Preferences> preferences_;
    DIProtocol* services_;
};

} // namespace velora
