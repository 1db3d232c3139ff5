#pragma once

#include "Providers/WindowProvider.h"

namespace velora {

// Stand-in: the about window is the stand-in AboutWindowController.
class AboutWindowProvider final : public WindowProvider {
    Q_OBJECT
public:
    AboutWindowProvider() = default;

protected:
    std::unique_ptr<kit::WindowController> makeWindowController() override;
};

} // namespace velora
