#pragma once

#include "Providers/WindowProvider.h"

#include <functional>
#include <memory>

namespace velora {

class AboutWindowController;

// Makes the about window on demand; each new window starts collapsed.
class AboutWindowProvider final : public WindowProvider {
    Q_OBJECT
public:
    using Factory = std::function<std::unique_ptr<AboutWindowController>()>;

    // Each window from `make`; by default from the interface, reporting to the container.
    explicit AboutWindowProvider(Factory make = {});

protected:
    std::unique_ptr<kit::WindowController> makeWindowController() override;

private:
    Factory make_;
};

} // namespace velora
