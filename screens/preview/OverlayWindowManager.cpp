#include "OverlayWindowManager.h"

#include "OverlayPanel.h"
#include "kit/ViewController.h"

namespace velora {

OverlayWindowManager::OverlayWindowManager(Screens screens) : screens_(std::move(screens)) {}

OverlayWindowManager::~OverlayWindowManager()
{
    close();
}

void OverlayWindowManager::overlayViewController(const Provider& provider)
{
    if (isOpen())
        return;
    for (const desktop::Screen& screen : screens_()) {
        const QRect frame = screen.frame();
        auto panel = std::make_unique<OverlayPanel>(frame, kit::Window::StyleMask(kit::Window::Borderless), nullptr);
        panel->setContentMinSize(frame.size());
        panel->setContentMaxSize(frame.size());
        panel->setContentViewController(provider(screen));
        panel->setFrame(frame);
        panel->setLevel(kit::WindowLevel::Overlay);
        // Above docks and panels, as no window manager may place it.
        panel->setWindowFlag(Qt::X11BypassWindowManagerHint);
        panel->setBackgroundColor(Qt::transparent);
        panel->setDelegate(this);
        windows_.push_back(std::move(panel));
    }
    for (const auto& window : windows_)
        window->makeKeyAndOrderFront();
}

void OverlayWindowManager::close()
{
    // Emptied first: a panel's close may reach back here through its delegate.
    auto windows = std::move(windows_);
    windows_.clear();
    for (auto& window : windows) {
        window->close();
        // Escape arrives inside a panel's own key handling.
        window.release()->deleteLater();
    }
}

void OverlayWindowManager::cancelOperation(OverlayPanel*)
{
    close();
}

} // namespace velora
