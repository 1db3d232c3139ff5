#include "desktop/RootDisplay.h"

#include "desktop/XErrorGuard.h"
#include "foundation/Console.h"

#include <mutex>
#include <unordered_set>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace velora::desktop {

namespace {

// The desktop's own connections. Xlib has one handler of a broken connection for the whole
// process, and its own as well as the one Qt installs end the process, from whichever thread met
// the break, before a connection's own exit handler is asked: on these it returns instead, and
// that handler takes over.
std::mutex ownMutex;
std::unordered_set<Display*> own;
// Xlib keeps a broken connection locked for the thread that met the break, as the process was
// meant to end there: closed from another thread, it would wait for ever.
std::unordered_set<Display*> broken;
std::atomic<XIOErrorHandler> others = nullptr;

int onBrokenConnection(Display* display)
{
    {
        const std::lock_guard lock(ownMutex);
        if (own.contains(display)) {
            broken.insert(display);
            return 0;
        }
    }
    return others.load()(display);
}

} // namespace

void RootDisplayCloser::operator()(Display* display) const
{
    closeDisplay(display);
}

Display* openDisplay(std::atomic<bool>* lost)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    XSetIOErrorExitHandler(
        display,
        [](Display*, void* lost) {
            if (lost)
                *static_cast<std::atomic<bool>*>(lost) = true;
        },
        lost);
    const std::lock_guard lock(ownMutex);
    own.insert(display);
    // Installed again wherever another took its place since (Qt, as its own connection opens).
    if (const XIOErrorHandler previous = XSetIOErrorHandler(onBrokenConnection); previous != onBrokenConnection)
        others = previous;
    return display;
}

void closeDisplay(Display* display)
{
    {
        const std::lock_guard lock(ownMutex);
        own.erase(display);
        // Its server is gone: only its memory and descriptor are left behind.
        if (broken.erase(display))
            return;
    }
    XCloseDisplay(display);
}

RootDisplay openRootDisplay(int xScreen, const QString& monitorName)
{
    RootDisplay display(openDisplay());
    if (!display) {
        console(QStringLiteral("Cannot open the X display to set the desktop picture"));
        return nullptr;
    }
    if (xScreen < 0 || xScreen >= ScreenCount(display.get())) {
        console(QStringLiteral("The X display has no screen %1 for the monitor %2").arg(xScreen).arg(monitorName));
        return nullptr;
    }
    const int depth = DefaultDepth(display.get(), xScreen);
    const Visual* visual = DefaultVisual(display.get(), xScreen);
    if ((depth != 24 && depth != 32) || visual->red_mask != 0xff0000 || visual->green_mask != 0xff00 ||
        visual->blue_mask != 0xff) {
        console(QStringLiteral("The X display's colour depth %1 is not supported for desktop pictures").arg(depth));
        return nullptr;
    }
    return display;
}

unsigned long rootPixmap(Display* display, int xScreen, const char* property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    Pixmap result = None;
    if (XGetWindowProperty(display, RootWindow(display, xScreen), XInternAtom(display, property, False), 0, 1, False,
                           XA_PIXMAP, &type, &format, &count, &remaining, &data) == Success &&
        type == XA_PIXMAP && format == 32 && count == 1)
        result = *reinterpret_cast<Pixmap*>(data);
    if (data)
        XFree(data);
    return result;
}

bool hasGeometry(Display* display, unsigned long pixmap, QSize size, int depth)
{
    XErrorGuard guard;
    ::Window root;
    int x, y;
    unsigned int w = 0, h = 0, border, d = 0;
    const Status status = XGetGeometry(display, pixmap, &root, &x, &y, &w, &h, &border, &d);
    return !guard.failed(display) && status && int(w) == size.width() && int(h) == size.height() && int(d) == depth;
}

} // namespace velora::desktop
