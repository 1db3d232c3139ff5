#pragma once

namespace velora::kit {

// The application's life-cycle callbacks; every one has a default, so a delegate overrides only
// what it needs.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;

    virtual void applicationDidFinishLaunching() {}
    virtual void applicationWillTerminate() {}
    // Asked when the last window closes; true ends the program.
    virtual bool applicationShouldTerminateAfterLastWindowClosed() { return false; }
    // Asked when the program is opened again while it runs; false skips the default handling.
    virtual bool applicationShouldHandleReopen(bool /*hasVisibleWindows*/) { return true; }
};

} // namespace velora::kit
