/*
 * Swaps Xlib's process-wide error handler for a counting one while a guard lives; the guard's lock
 * also protects the saved handler and the count.
 */
#include "desktop/XErrorGuard.h"

#include <X11/Xlib.h>

namespace velora::desktop {

namespace {

// Held by one guard at a time.
std::mutex guards;
XErrorHandler previous = nullptr;
int errors = 0;

int count(Display*, XErrorEvent*)
{
    ++errors;
    return 0;
}

} // namespace

XErrorGuard::XErrorGuard() : lock_(guards)
{
    errors = 0;
    previous = XSetErrorHandler(&count);
}

XErrorGuard::~XErrorGuard()
{
    XSetErrorHandler(previous);
}

bool XErrorGuard::failed(Display* display) const
{
    // Errors arrive asynchronously, so the count is read only after a round trip.
    XSync(display, False);
    return errors > 0;
}

} // namespace velora::desktop
