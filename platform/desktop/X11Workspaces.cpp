#include "desktop/X11Workspaces.h"

#include "desktop/RootDisplay.h"
#include "desktop/XErrorGuard.h"

#include <QSocketNotifier>
#include <algorithm>
#include <optional>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace velora::desktop {

struct X11Workspaces::Connection {
    Display* display = nullptr;
    Atom currentDesktop = None;
    Atom activeWindow = None;
    std::atomic<bool> lost = false;
    ~Connection()
    {
        if (display)
            closeDisplay(display);
    }
};

X11Workspaces::X11Workspaces() : connection_(std::make_unique<Connection>())
{
    connection_->display = openDisplay(&connection_->lost);
    Display* display = connection_->display;
    if (!display)
        return;
    connection_->currentDesktop = XInternAtom(display, "_NET_CURRENT_DESKTOP", False);
    connection_->activeWindow = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask);
    // A round trip, not a flush: once constructed, every later change of the root is reported,
    // also one another client makes before the server would have read the selection.
    XSync(display, False);
    notifier_ = new QSocketNotifier(ConnectionNumber(display), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readEvents(); });
    // Events read with the round trip's reply wait in Xlib's queue, where the socket tells of none.
    if (XEventsQueued(display, QueuedAlready) > 0)
        QMetaObject::invokeMethod(this, [this] { readEvents(); }, Qt::QueuedConnection);
}

X11Workspaces::~X11Workspaces() = default;

void X11Workspaces::readEvents()
{
    Display* display = connection_->display;
    bool changed = false;
    bool activeChanged = false;
    // XPending reads what the socket holds; events Xlib buffered earlier are drained too.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != PropertyNotify)
            continue;
        changed = changed || event.xproperty.atom == connection_->currentDesktop;
        activeChanged = activeChanged || event.xproperty.atom == connection_->activeWindow;
    }
    // A server gone leaves the socket readable for good.
    if (connection_->lost)
        notifier_->setEnabled(false);
    if (changed)
        changes_.onNext(rx::Unit());
    if (activeChanged)
        activeWindowChanges_.onNext(rx::Unit());
}

namespace {
// A CARDINAL of the root window, if set.
std::optional<unsigned long> rootCardinal(const char* name)
{
    Display* display = openDisplay();
    if (!display)
        return std::nullopt;
    std::optional<unsigned long> value;
    Atom actual;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, name, False), 0, 1, False,
                           XA_CARDINAL, &actual, &format, &count, &remaining, &data) == Success &&
        actual == XA_CARDINAL && format == 32 && count == 1)
        value = *reinterpret_cast<unsigned long*>(data);
    if (data)
        XFree(data);
    closeDisplay(display);
    return value;
}
} // namespace

int X11Workspaces::currentWorkspace()
{
    return int(rootCardinal("_NET_CURRENT_DESKTOP").value_or(0));
}

int X11Workspaces::workspaceCount()
{
    return std::max(1, int(rootCardinal("_NET_NUMBER_OF_DESKTOPS").value_or(1)));
}

bool X11Workspaces::activeWindowIsFullScreen()
{
    Display* display = openDisplay();
    if (!display)
        return false;
    const auto longs = [display](::Window window, const char* name, Atom type) {
        std::vector<unsigned long> values;
        Atom actual;
        int format;
        unsigned long count, remaining;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 64, False, type, &actual,
                               &format, &count, &remaining, &data) == Success &&
            actual == type && format == 32)
            values.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
        if (data)
            XFree(data);
        return values;
    };
    bool fullScreen = false;
    {
        // A window gone since it was named raises BadWindow, which must not end the process.
        const XErrorGuard guard;
        const auto active = longs(DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
        if (!active.empty() && active.front() != None) {
            const Atom wanted = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
            for (const unsigned long state : longs(active.front(), "_NET_WM_STATE", XA_ATOM))
                fullScreen = fullScreen || state == wanted;
        }
        guard.failed(display);
    }
    closeDisplay(display);
    return fullScreen;
}

} // namespace velora::desktop
