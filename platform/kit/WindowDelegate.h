#pragma once

#include <memory>

namespace velora::kit {

class Window;

// What a window asks and tells its delegate. The window holds its delegate without owning it and
// sees none once the delegate is gone.
class WindowDelegate {
public:
    WindowDelegate() = default;
    WindowDelegate(const WindowDelegate&) : WindowDelegate() {}
    WindowDelegate& operator=(const WindowDelegate&) { return *this; }
    virtual ~WindowDelegate() = default;

    // Asked when the user asks to close the window; false keeps it open.
    virtual bool windowShouldClose(Window&) { return true; }
    virtual void windowWillClose(Window&) {}
    virtual void windowDidBecomeKey(Window&) {}
    virtual void windowDidResignKey(Window&) {}
    virtual void windowDidResize(Window&) {}
    virtual void windowDidExitFullScreen(Window&) {}

private:
    friend class Window;
    // Expires with the delegate, which is how the window learns that it is gone.
    std::shared_ptr<WindowDelegate*> liveness_ = std::make_shared<WindowDelegate*>(this);
};

} // namespace velora::kit
