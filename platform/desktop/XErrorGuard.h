#pragma once

#include <mutex>

struct _XDisplay;

namespace velora::desktop {

// Xlib reports protocol errors to one handler for the whole process, whose default ends it. Every
// change of that handler in the program goes through a guard, one at a time, whichever thread it
// runs on: while one lives, errors are counted instead, and as it goes the handler it found is
// put back.
class XErrorGuard {
public:
    XErrorGuard();
    ~XErrorGuard();
    XErrorGuard(const XErrorGuard&) = delete;
    XErrorGuard& operator=(const XErrorGuard&) = delete;

    // Waits for the server's answer to everything sent on `display` so far; true where any error
    // came while the guard lived.
    bool failed(_XDisplay* display) const;

private:
    std::lock_guard<std::mutex> lock_;
};

} // namespace velora::desktop
