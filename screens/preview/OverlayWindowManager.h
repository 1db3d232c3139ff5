#pragma once

#include "OverlayPanelDelegate.h"
#include "desktop/Screen.h"

#include <QList>

#include <functional>
#include <memory>
#include <vector>

namespace velora {

namespace kit {
class ViewController;
class Window;
} // namespace kit

// Covers every screen with one borderless overlay panel filled by the caller's controller;
// Escape in any panel, or close(), takes them all away.
class OverlayWindowManager final : public OverlayPanelDelegate {
public:
    using Provider = std::function<std::shared_ptr<kit::ViewController>(const desktop::Screen&)>;
    using Screens = std::function<QList<desktop::Screen>()>;

    // The screens are read at each opening.
    explicit OverlayWindowManager(Screens screens = &desktop::Screen::screens);
    ~OverlayWindowManager() override;

    // The open panels, in screen order.
    const std::vector<std::unique_ptr<kit::Window>>& windows() const { return windows_; }
    bool isOpen() const { return !windows_.empty(); }

    // Does nothing while open; calls `provider` once for each screen otherwise.
    void overlayViewController(const Provider& provider);
    void close();

    void cancelOperation(OverlayPanel* sender) override;

private:
    Screens screens_;
    std::vector<std::unique_ptr<kit::Window>> windows_;
};

} // namespace velora
