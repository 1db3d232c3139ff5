#pragma once

#include "desktop/Screen.h"
#include "kit/Window.h"
#include "player/DesktopOverlay.h"

#include <optional>

namespace velora {

// A picture covering one screen just above the desktop's background and below every window:
// borderless, without shadow, click-through, aspect-filled. On X11 it bypasses the window
// manager (override-redirect), so it can be kept at the bottom. The owner keeps and drops it.
class DesktopImageWindow final : public kit::Window, public DesktopOverlay {
public:
    // Exactly the screen's frame; zero size without a screen.
    DesktopImageWindow(const QImage& image, const std::optional<desktop::Screen>& screen);

    // Switches the picture at once.
    void setup(const QImage& image);
    // Shows the window at the bottom of the stack.
    void orderFront() override;
    void fade(const QImage& to, animation::Seconds duration, const animation::TimingFunction& timing,
              std::function<void()> completion) override;
    void finishFade() override;
    void close() override { kit::Window::close(); }

    // What the window shows now, scaled to `size`: for checks of the fade.
    QImage grabContents(const QSize& size) const;

private:
    class ContentView;
    ContentView* content_;
};

} // namespace velora
