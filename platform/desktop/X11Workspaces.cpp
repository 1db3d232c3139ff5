#include "desktop/X11Workspaces.h"

#include <QSocketNotifier>

#include <X11/Xlib.h>

namespace velora::desktop {

struct X11Workspaces::Connection {
    Display* display = nullptr;
    Atom currentDesktop = None;
    ~Connection()
    {
        if (display)
            XCloseDisplay(display);
    }
};

X11Workspaces::X11Workspaces() : connection_(std::make_unique<Connection>())
{
    connection_->display = XOpenDisplay(nullptr);
    Display* display = connection_->display;
    if (!display)
        return;
    connection_->currentDesktop = XInternAtom(display, "_NET_CURRENT_DESKTOP", False);
    XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask);
    XFlush(display);
    notifier_ = new QSocketNotifier(ConnectionNumber(display), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readEvents(); });
}

X11Workspaces::~X11Workspaces() = default;

void X11Workspaces::readEvents()
{
    Display* display = connection_->display;
    bool changed = false;
    // XPending reads what the socket holds; events Xlib buffered earlier are drained too.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == PropertyNotify && event.xproperty.atom == connection_->currentDesktop)
            changed = true;
    }
    if (changed)
        changes_.onNext(rx::Unit());
}

} // namespace velora::desktop
