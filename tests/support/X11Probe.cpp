/*
 * Looks at an X display and acts on it through a connection of its own, as an outside client: it
 * reads pixels, properties and windows, makes input through XTest and asks the window manager for
 * changes by messages. Data holds the connection, the events gathered from the root and the state
 * to put back at the end. Answers about maps and activations need followPlacements() first; from
 * then on readRootEvents() drains the connection's queue into Data, where the queries look. Apart
 * from isOpen(), the probe's methods need an open display. The free functions at the end make,
 * save and measure images without a display.
 */
#include "support/X11Probe.h"

#include <QDir>
#include <QPainter>
#include <QSysInfo>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <optional>
#include <vector>

#include <poll.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>

namespace velora::test {

namespace {
// Shared by the whole process, as Xlib's error handler is. pixmapExists() sets it to zero before
// its request and reads it after a sync.
int errors = 0;
// Returning lets the program go on: the failed request has no effect, and the call that made it
// reports failure where it waits for a reply.
int countErrors(Display*, XErrorEvent*)
{
    ++errors;
    return 0;
}

// Asks the window manager, as a pager does, to change `window` by a message of `type`.
void askManager(Display* display, unsigned long window, const char* type, std::initializer_list<long> data)
{
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, type, False);
    event.xclient.format = 32;
    // A message of format 32 carries five items at most; those not given stay zero from the
    // initialiser.
    std::copy(data.begin(), data.end(), event.xclient.data.l);
    // Sent to the root with both substructure masks, the message reaches the window manager, and
    // also any client that selected SubstructureNotifyMask there, as followPlacements() does.
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display, False);
}

// Takes the pixel as eight bits each of red, green and blue from the top down: 0x336699 gives 51,
// 102, 153.
QColor pixelOf(XImage* image)
{
    const unsigned long pixel = XGetPixel(image, 0, 0);
    return QColor((pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff);
}
} // namespace

struct X11Probe::Data {
    Display* display = nullptr;
    // Top-level windows where they are now, and the title of the window each frame holds.
    std::map<::Window, QRect> placed;
    // Keyed by the frame, since under a reparenting window manager it is the frame, not the
    // client, that the root reports as mapped.
    std::map<::Window, QString> framedTitles;
    // Each map of a top-level window since followPlacements(): its title, and where it was then.
    std::vector<std::pair<QString, QRect>> maps;
    // Each application's request to make a window active since followPlacements(): the window, the time.
    std::vector<std::pair<unsigned long, unsigned long>> activations;
    // The monitors as they were before this probe first changed them, those the server made left out.
    struct Monitor {
        Atom name;
        bool primary;
        int x, y, width, height, mwidth, mheight;
        std::vector<RROutput> outputs;
    };
    // No value means the probe has not touched the monitors. An empty list means it has, and found
    // none made by hand, so restoring just deletes.
    std::optional<std::vector<Monitor>> monitorsFound;
    // The root's properties as they were before this probe first set them: type, format and
    // contents; no type where there was none.
    struct Property {
        Atom type;
        int format;
        QByteArray contents;
    };
    // Holds an entry for each root property passed to setProperty32(), including those that did
    // not exist, which restore() deletes.
    std::map<Atom, Property> propertiesFound;

    void keepPropertyFound(Atom name)
    {
        // The first reading stands: a later one would record the probe's own value as the one to
        // put back.
        if (propertiesFound.count(name))
            return;
        Property found{None, 0, {}};
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, DefaultRootWindow(display), name, 0, 1024, False, AnyPropertyType, &found.type,
                               &found.format, &count, &remaining, &data) == Success &&
            found.type != None)
            // Xlib hands 32-bit items as longs.
            found.contents = QByteArray(reinterpret_cast<const char*>(data),
                                        qsizetype(count) * (found.format == 32 ? qsizetype(sizeof(long)) : found.format / 8));
        if (data)
            XFree(data);
        propertiesFound.emplace(name, found);
    }

    // The monitors made by hand: the server makes the others as outputs are left uncovered.
    std::vector<Monitor> madeMonitors() const
    {
        std::vector<Monitor> made;
        int count = 0;
        // False asks for the inactive monitors as well as the active ones.
        XRRMonitorInfo* monitors = XRRGetMonitors(display, DefaultRootWindow(display), False, &count);
        for (int i = 0; i < count; ++i) {
            // The name, numbers and outputs are copied out, as the array belongs to Xlib and is
            // freed below.
            const XRRMonitorInfo& m = monitors[i];
            if (!m.automatic)
                made.push_back({m.name, bool(m.primary), m.x, m.y, m.width, m.height, m.mwidth, m.mheight,
                                std::vector<RROutput>(m.outputs, m.outputs + m.noutput)});
        }
        if (monitors)
            XRRFreeMonitors(monitors);
        return made;
    }
    void keepMonitorsFound()
    {
        // Must run before the first change; later calls keep the first list.
        if (!monitorsFound)
            monitorsFound = madeMonitors();
    }
    // Other test programs run on this display next and read its monitors.
    void restore()
    {
        // While the server is grabbed the requests of other clients wait, so none sees the
        // properties and monitors half restored.
        XGrabServer(display);
        // The item count is worked out from the stored bytes by the size used when they were read:
        // where a long has 8 bytes, one 32-bit item was kept as 8 bytes, and 8 / 8 gives 1 again.
        for (const auto& [name, found] : propertiesFound) {
            if (found.type == None)
                XDeleteProperty(display, DefaultRootWindow(display), name);
            else
                XChangeProperty(display, DefaultRootWindow(display), name, found.type, found.format, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(found.contents.constData()),
                                int(found.contents.size() / (found.format == 32 ? qsizetype(sizeof(long)) : found.format / 8)));
        }
        if (monitorsFound)
            restoreMonitors();
        XUngrabServer(display);
        // Waits until the server has carried out the whole restoration, as the connection is
        // closed next.
        XSync(display, False);
    }
    void restoreMonitors()
    {
        // Goes through a copy of the list, so deleting does not disturb the loop. Monitors that
        // another client made by hand in the meantime go as well, and then the ones found are made
        // again.
        for (const Monitor& made : madeMonitors())
            XRRDeleteMonitor(display, DefaultRootWindow(display), made.name);
        for (const Monitor& found : *monitorsFound) {
            // The block is allocated with room for exactly this many outputs, which bounds the
            // copy below.
            XRRMonitorInfo* monitor = XRRAllocateMonitor(display, int(found.outputs.size()));
            monitor->name = found.name;
            monitor->primary = found.primary;
            monitor->x = found.x;
            monitor->y = found.y;
            monitor->width = found.width;
            monitor->height = found.height;
            monitor->mwidth = found.mwidth;
            monitor->mheight = found.mheight;
            std::copy(found.outputs.begin(), found.outputs.end(), monitor->outputs);
            XRRSetMonitor(display, DefaultRootWindow(display), monitor);
            XRRFreeMonitors(monitor);
        }
    }
};

X11Probe::X11Probe(const QByteArray& display) : d(new Data)
{
    // Given no name, Xlib takes the display from the DISPLAY variable.
    d->display = XOpenDisplay(display.isEmpty() ? nullptr : display.constData());
    // Windows of the program under test come and go between two requests of the probe; Xlib's
    // own handler would end the test there, leaving its servers behind.
    XSetErrorHandler(countErrors);
}

// To be asked after construction: a display that cannot be opened leaves a null connection, which
// the other methods would hand to Xlib.
bool X11Probe::isOpen() const
{
    return d->display != nullptr;
}

QList<unsigned long> X11Probe::outputs() const
{
    QList<unsigned long> ids;
    // The "Current" call returns what the server already knows, without making it probe the
    // hardware for changes.
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(d->display, DefaultRootWindow(d->display));
    if (!resources)
        return ids;
    for (int i = 0; i < resources->noutput; ++i)
        ids.append(resources->outputs[i]);
    XRRFreeScreenResources(resources);
    return ids;
}

X11Probe::~X11Probe()
{
    // Restoring needs the connection, so it comes before the close. Closing then makes the server
    // destroy the windows and pixmaps this connection created and still has.
    if (d->display) {
        d->restore();
        XCloseDisplay(d->display);
    }
    delete d;
}

// Gives the first 32-bit item of a root property of any type. 0 stands for a missing property or
// one of another format, so a stored 0 cannot be told from these.
unsigned long X11Probe::property(const char* name) const
{
    Atom type;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    unsigned long value = 0;
    if (XGetWindowProperty(d->display, DefaultRootWindow(d->display), XInternAtom(d->display, name, False), 0, 1,
                           False, AnyPropertyType, &type, &format, &count, &remaining, &data) == Success &&
        count == 1 && format == 32)
        value = *reinterpret_cast<unsigned long*>(data);
    if (data)
        XFree(data);
    return value;
}

// Asks for the pixmap's geometry, which the server answers with an error when the number names
// nothing.
bool X11Probe::pixmapExists(unsigned long pixmap) const
{
    errors = 0;
    auto previous = XSetErrorHandler(countErrors);
    ::Window root;
    int x, y;
    unsigned int w, h, b, depth;
    const Status status = XGetGeometry(d->display, pixmap, &root, &x, &y, &w, &h, &b, &depth);
    // Brings in any error still under way before the count is read and the earlier handler put
    // back.
    XSync(d->display, False);
    XSetErrorHandler(previous);
    return status && errors == 0;
}

QColor X11Probe::pixmapColour(unsigned long pixmap, QPoint at) const
{
    // Reads a single pixel. A point outside the drawable is an X error and yields no image, hence
    // an invalid colour.
    XImage* image = XGetImage(d->display, pixmap, at.x(), at.y(), 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return {};
    const QColor colour = pixelOf(image);
    XDestroyImage(image);
    return colour;
}

QColor X11Probe::rootColour(QPoint at) const
{
    // A window is a drawable just as a pixmap is, so the same reading serves the root.
    return pixmapColour(DefaultRootWindow(d->display), at);
}

namespace {
// Copies a drawable from its top left corner into a Qt image; null when the server gives none, for
// instance because the size asked for reaches beyond the drawable.
QImage imageOf(Display* display, Drawable drawable, int width, int height)
{
    XImage* image = XGetImage(display, drawable, 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image)
        return {};
    QImage result(width, height, QImage::Format_RGB32);
    // Copied a line at a time where the server's pixels are already Qt's, so that frames are
    // read back as fast as the server gives them.
    const bool same = image->bits_per_pixel == 32 && image->byte_order == (QSysInfo::ByteOrder == QSysInfo::LittleEndian ? LSBFirst : MSBFirst)
                      && image->red_mask == 0xff0000 && image->green_mask == 0xff00 && image->blue_mask == 0xff;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        // Lines lie bytes_per_line apart, which may be more than four bytes a pixel because of
        // padding. The pointer is used only where the formats agree.
        const auto* from = reinterpret_cast<const quint32*>(image->data + qsizetype(y) * image->bytes_per_line);
        // The top byte is made opaque whatever the server put there: 0x00336699 becomes
        // 0xff336699.
        for (int x = 0; x < width; ++x)
            line[x] = (same ? from[x] : quint32(XGetPixel(image, x, y))) | 0xff000000u;
    }
    XDestroyImage(image);
    return result;
}
} // namespace

QImage X11Probe::root() const
{
    // The size now: the connection's own record of it is not told of RandR's changes.
    ::Window root;
    int x, y;
    unsigned int width, height, border, depth;
    if (!XGetGeometry(d->display, DefaultRootWindow(d->display), &root, &x, &y, &width, &height, &border, &depth))
        return {};
    // An image read from the root includes the windows lying over it, so this is the screen as
    // seen; background() reads the pixmap beneath them.
    return imageOf(d->display, DefaultRootWindow(d->display), int(width), int(height));
}

QImage X11Probe::rootMiddleRow() const
{
    ::Window root;
    int x, y;
    unsigned int width, height, border, depth;
    if (!XGetGeometry(d->display, DefaultRootWindow(d->display), &root, &x, &y, &width, &height, &border, &depth))
        return {};
    XImage* image = XGetImage(d->display, root, 0, int(height / 2), width, 1, AllPlanes, ZPixmap);
    if (!image)
        return {};
    QImage row(int(width), 1, QImage::Format_RGB32);
    for (int i = 0; i < int(width); ++i)
        row.setPixel(i, 0, XGetPixel(image, i, 0) | 0xff000000u);
    XDestroyImage(image);
    return row;
}

QImage X11Probe::background() const
{
    const unsigned long pixmap = property("_XROOTPMAP_ID");
    // The property is just a number, and may still name a pixmap that has been freed, so the
    // pixmap is checked before its size is read.
    if (!pixmap || !pixmapExists(pixmap))
        return {};
    ::Window root;
    int x, y;
    unsigned int width, height, border, depth;
    XGetGeometry(d->display, pixmap, &root, &x, &y, &width, &height, &border, &depth);
    return imageOf(d->display, pixmap, int(width), int(height));
}

QImage X11Probe::window(unsigned long window) const
{
    XWindowAttributes attributes;
    // Fails for a window that has gone, which then reads as a null image.
    if (!XGetWindowAttributes(d->display, window, &attributes))
        return {};
    // The server gives an image only of a viewable window; an unmapped one has attributes, yet
    // comes back as a null image.
    return imageOf(d->display, window, attributes.width, attributes.height);
}

unsigned long X11Probe::selectionOwner(const QByteArray& selection) const
{
    // 0 when nobody owns the selection.
    return XGetSelectionOwner(d->display, XInternAtom(d->display, selection.constData(), False));
}

unsigned long X11Probe::systemTrayOwner() const
{
    // The tray's selection is named after the screen: _NET_SYSTEM_TRAY_S0 on screen 0.
    return selectionOwner("_NET_SYSTEM_TRAY_S" + QByteArray::number(DefaultScreen(d->display)));
}

QList<unsigned long> X11Probe::children(unsigned long window) const
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    QList<unsigned long> result;
    // 0 stands for the root, whose children are the top-level windows. A window that has gone
    // gives an empty list, which lets the tree searches carry on past it.
    if (!XQueryTree(d->display, window ? window : DefaultRootWindow(d->display), &root, &parent, &children, &count))
        return result;
    for (unsigned i = 0; i < count; ++i)
        result.append(children[i]);
    if (children)
        XFree(children);
    return result;
}

unsigned long X11Probe::embeddedIcon() const
{
    const ::Window root = DefaultRootWindow(d->display);
    const Atom info = XInternAtom(d->display, "_XEMBED_INFO", False);
    // Breadth first below the top-level windows, whose own children are what a tray embeds.
    QList<unsigned long> pending;
    // The top-level windows themselves are not candidates: the search starts with their children.
    for (unsigned long top : children(root))
        pending += children(top);
    while (!pending.isEmpty()) {
        const unsigned long window = pending.takeFirst();
        int count = 0;
        Atom* atoms = XListProperties(d->display, window, &count);
        const bool embedded = atoms && std::find(atoms, atoms + count, info) != atoms + count;
        if (atoms)
            XFree(atoms);
        // The mark alone is not enough: a marked window that is not on show is passed over, though
        // the search still goes on to its children.
        if (embedded && isViewable(window))
            return window;
        pending += children(window);
    }
    return 0;
}

bool X11Probe::isViewable(unsigned long window) const
{
    XWindowAttributes attributes;
    // IsViewable means that the window and all its ancestors are mapped; a mapped window inside an
    // unmapped frame does not count.
    return XGetWindowAttributes(d->display, window, &attributes) && attributes.map_state == IsViewable;
}

QString X11Probe::title(unsigned long window) const
{
    char* name = nullptr;
    QString result;
    // Reads WM_NAME, the property openWindow() sets, as UTF-8. A window that has gone and one
    // without a name both give an empty string.
    if (XFetchName(d->display, window, &name) && name)
        result = QString::fromUtf8(name);
    if (name)
        XFree(name);
    return result;
}

void X11Probe::raise(unsigned long window)
{
    XRaiseWindow(d->display, window);
    // Waits for the server to handle the request; a window manager that intercepts it may act on
    // it later still.
    XSync(d->display, False);
}

unsigned long X11Probe::managedWindow(const QString& title) const
{
    // A window gone meanwhile reads as untitled.
    auto previous = XSetErrorHandler(countErrors);
    // The whole tree is searched breadth first, since a window manager may have put the client
    // inside one or more windows of its own.
    QList<unsigned long> pending = children();
    unsigned long found = 0;
    while (!pending.isEmpty() && !found) {
        const unsigned long window = pending.takeFirst();
        // The window manager sets WM_STATE on the clients it manages, which tells the client from
        // a frame or another window of the same title. Any state will do, so an iconified window
        // is found too.
        if (wmState(window) >= 0 && this->title(window) == title)
            found = window;
        pending += children(window);
    }
    XSetErrorHandler(previous);
    return found;
}

unsigned long X11Probe::shownUntitledWindow() const
{
    auto previous = XSetErrorHandler(countErrors);
    QList<unsigned long> pending = children();
    unsigned long found = 0;
    while (!pending.isEmpty() && !found) {
        const unsigned long window = pending.takeFirst();
        // State 1 is a window shown normally. An empty title is also what a vanished window gives,
        // so the state and the visibility are asked first.
        if (wmState(window) == 1 && isViewable(window) && title(window).isEmpty())
            found = window;
        pending += children(window);
    }
    XSetErrorHandler(previous);
    return found;
}

long X11Probe::wmState(unsigned long window) const
{
    const Atom state = XInternAtom(d->display, "WM_STATE", False);
    Atom type;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    // -1 means there is no WM_STATE to read. It cannot be mistaken for a state: 0 is withdrawn, 1
    // normal and 3 iconic.
    long value = -1;
    // The property holds two items, the state and the icon window; the first is the one returned.
    if (XGetWindowProperty(d->display, window, state, 0, 2, False, state, &type, &format, &count, &remaining, &data) ==
            Success &&
        count >= 1 && format == 32)
        value = *reinterpret_cast<long*>(data);
    if (data)
        XFree(data);
    return value;
}

void X11Probe::iconify(unsigned long window)
{
    // Xlib sends the window manager a request through the root, so the window may still be shown
    // when this returns; wmState() turns to 3 once it is done.
    XIconifyWindow(d->display, window, DefaultScreen(d->display));
    XSync(d->display, False);
}

unsigned long X11Probe::openWindow(const QString& title)
{
    Display* display = d->display;
    const ::Window root = DefaultRootWindow(display);
    const ::Window window = XCreateSimpleWindow(display, root, 40, 40, 300, 200, 0, 0, 0x808080);
    const QByteArray name = title.toUtf8();
    XStoreName(display, window, name.constData());
    XMapWindow(display, window);
    XSync(display, False);
    // The window manager sets WM_STATE in its own time, so the property is looked at about every
    // 20 ms for up to 10 s. The poll() without descriptors is just a sleep.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (wmState(window) != 1 && std::chrono::steady_clock::now() < until)
        poll(nullptr, 0, 20);
    // 0 tells the caller that no window manager took up the window in time.
    return wmState(window) == 1 ? window : 0;
}

unsigned long X11Probe::serverTime()
{
    // Read off the note of a change to a window of the probe's own.
    Display* display = d->display;
    const ::Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    // Selected before the property is changed, so the note of the change cannot be missed.
    XSelectInput(display, window, PropertyChangeMask);
    const Atom mark = XInternAtom(display, "VELORA_PROBE_NOW", False);
    long zero = 0;
    XChangeProperty(display, window, mark, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&zero), 1);
    XEvent event;
    // Blocks until the note for this window arrives, and leaves other events queued, so that
    // readRootEvents() still finds those from the root.
    XWindowEvent(display, window, PropertyChangeMask, &event);
    XDestroyWindow(display, window);
    XSync(display, False);
    // The server's own clock, in milliseconds: the scale on which X requests carry their times.
    return event.xproperty.time;
}

void X11Probe::activate(unsigned long window)
{
    // Source 2 names a pager, acting for the user. readRootEvents() records only requests of
    // source 1, an application, so this one never shows up in activationRequested().
    askManager(d->display, window, "_NET_ACTIVE_WINDOW", {2, CurrentTime});
}

void X11Probe::click(unsigned long window)
{
    XWindowAttributes attributes;
    // Aims at the middle: a window of 300 by 200 is clicked at 150, 100. One that has gone is not
    // clicked at all.
    if (XGetWindowAttributes(d->display, window, &attributes))
        click(window, QPoint(attributes.width / 2, attributes.height / 2));
}

void X11Probe::click(unsigned long window, QPoint at)
{
    Display* display = d->display;
    int x = 0, y = 0;
    ::Window child;
    // XTest moves the pointer on the screen, so the point is turned from the window's coordinates
    // into the root's. The click then lands on whichever window is uppermost there, which is the
    // one meant only if nothing covers it.
    if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), at.x(), at.y(), &x, &y, &child))
        return;
    // Screen -1 is the one the pointer is on.
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
}

void X11Probe::move(unsigned long window, QPoint to)
{
    Display* display = d->display;
    // The target is the place of the frame's corner, not the client's, so the distance is measured
    // from the frame. A window not on show has a null frame and is left alone.
    const QRect from = frame(window);
    if (from.isNull())
        return;
    // Held by its title bar, away from the buttons at its ends, and dragged in steps.
    const QPoint grip(from.left() + from.width() / 3, from.top() + 8);
    const QPoint by = to - from.topLeft();
    XTestFakeMotionEvent(display, -1, grip.x(), grip.y(), CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    for (int step = 1; step <= 4; ++step) {
        poll(nullptr, 0, 30);
        // Goes a quarter of the way each time: from 100, 100 to 180, 140 the distance is 80, 40,
        // and the pointer is put 20, 10, then 40, 20, then 60, 30 and last 80, 40 from the grip.
        const QPoint at = grip + by * step / 4;
        XTestFakeMotionEvent(display, -1, at.x(), at.y(), CurrentTime);
        XSync(display, False);
    }
    // Gives the window manager time to follow the last step before the button is let go.
    poll(nullptr, 0, 30);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
}

// The window's rectangle on the screen with its decorations; just the client's own rectangle where
// the window manager has stated no extents.
QRect X11Probe::frame(unsigned long window) const
{
    Display* display = d->display;
    XWindowAttributes attributes;
    if (!isViewable(window) || !XGetWindowAttributes(display, window, &attributes))
        return {};
    int x = 0, y = 0;
    ::Window child;
    // The position among the attributes is relative to the parent, which may be a frame, so the
    // window's corner is translated to the root's coordinates.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    QRect frame(x, y, attributes.width, attributes.height);
    Atom type;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    // left, right, top, bottom
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_FRAME_EXTENTS", False), 0, 4, False, XA_CARDINAL,
                           &type, &format, &count, &remaining, &data) == Success &&
        count == 4 && format == 32) {
        const auto* extents = reinterpret_cast<const long*>(data);
        // Each side moves outwards by its extent: a client of 300 by 200 at 100, 100 with extents
        // 1, 1, 24, 1 gives a frame of 302 by 225 at 99, 76.
        frame.adjust(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));
    }
    if (data)
        XFree(data);
    return frame;
}

QSize X11Probe::size(unsigned long window) const
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d->display, window, &attributes))
        return {};
    // The window's own size, without the decorations that frame() adds.
    return {attributes.width, attributes.height};
}

void X11Probe::close(unsigned long window)
{
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d->display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(d->display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // Goes to the window itself, as the window manager sends it when the close button is used. It
    // is a request: the program decides what to do, so the window may still be there afterwards.
    XSendEvent(d->display, window, False, NoEventMask, &event);
    XSync(d->display, False);
}

// The window manager makes the change in its own time, so a caller waits for isMaximised() rather
// than reading it straight after.
void X11Probe::setMaximised(unsigned long window, bool maximised)
{
    Display* display = d->display;
    // Added or removed, both ways, asked for the user.
    askManager(display, window, "_NET_WM_STATE",
               {maximised ? 1 : 0, long(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False)),
                long(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False)), 2});
}

bool X11Probe::isMaximised(unsigned long window) const
{
    Display* display = d->display;
    const Atom vertical = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    const Atom horizontal = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    Atom type;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    int found = 0;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), 0, 32, False, XA_ATOM, &type,
                           &format, &count, &remaining, &data) == Success &&
        format == 32)
        for (unsigned long i = 0; i < count; ++i) {
            const Atom state = reinterpret_cast<const Atom*>(data)[i];
            // The list may hold other states in any order, so the two that matter are counted
            // wherever they stand.
            found += state == vertical || state == horizontal ? 1 : 0;
        }
    if (data)
        XFree(data);
    // One of the two alone means a window stretched in a single direction, which does not count.
    return found == 2;
}

void X11Probe::resize(unsigned long window, QSize size)
{
    // Width and height must be above zero: the server rejects a window without extent.
    XResizeWindow(d->display, window, unsigned(size.width()), unsigned(size.height()));
    XSync(d->display, False);
}

void X11Probe::pressKey(const char* keysym)
{
    // Takes the name of a keysym, such as "Return", and finds its key on the current keyboard
    // mapping. No modifier is held, so the name of a shifted character produces what its key gives
    // without Shift.
    const KeyCode code = XKeysymToKeycode(d->display, XStringToKeysym(keysym));
    XTestFakeKeyEvent(d->display, code, True, CurrentTime);
    XTestFakeKeyEvent(d->display, code, False, CurrentTime);
    XSync(d->display, False);
}

unsigned long X11Probe::setForeignBackground(QColor colour)
{
    Display* display = d->display;
    const ::Window root = DefaultRootWindow(display);
    // A small pixmap is enough, as the server repeats it over the whole root.
    const Pixmap pixmap = XCreatePixmap(display, root, 16, 16, DefaultDepth(display, DefaultScreen(display)));
    GC gc = XCreateGC(display, pixmap, 0, nullptr);
    // The alpha byte is masked off, leaving the red, green and blue of the pixel.
    XSetForeground(display, gc, colour.rgb() & 0xffffff);
    XFillRectangle(display, pixmap, gc, 0, 0, 16, 16);
    XFreeGC(display, gc);
    XSetWindowBackgroundPixmap(display, root, pixmap);
    // Setting a background does not repaint; clearing the window makes the new one show.
    XClearWindow(display, root);
    // Announces the pixmap under the property that background() reads, since the server offers no
    // way to ask a window for its background.
    XChangeProperty(display, root, XInternAtom(display, "_XROOTPMAP_ID", False), XA_PIXMAP, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(const_cast<Pixmap*>(&pixmap)), 1);
    XSync(display, False);
    // Not freed here, because the property names it: it lasts until someone frees it or the
    // probe's connection closes.
    return pixmap;
}

void X11Probe::setProperty32(const char* name, unsigned long value, bool cardinal)
{
    const Atom atom = XInternAtom(d->display, name, False);
    // Has to come before the write, to record what the destructor puts back.
    d->keepPropertyFound(atom);
    // Xlib takes 32-bit items as longs, so the value can be passed by its address whatever the
    // size of a long.
    XChangeProperty(d->display, DefaultRootWindow(d->display), atom,
                    cardinal ? XA_CARDINAL : XA_PIXMAP, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&value), 1);
    XSync(d->display, False);
}

void X11Probe::setMonitor(const QString& name, const QRect& geometry, bool primary)
{
    // Recorded before anything is deleted; otherwise a monitor replaced under its own name would
    // be missing from the list.
    d->keepMonitorsFound();
    // The server refuses to set a name it has.
    deleteMonitor(name);
    Display* display = d->display;
    const ::Window root = DefaultRootWindow(display);
    // Room for one output if the monitor is primary and for none otherwise, matching what is
    // filled in below.
    XRRMonitorInfo* monitor = XRRAllocateMonitor(display, primary ? 1 : 0);
    const QByteArray atom = name.toLatin1();
    monitor->name = XInternAtom(display, atom.constData(), False);
    monitor->primary = primary;
    monitor->x = geometry.x();
    monitor->y = geometry.y();
    monitor->width = geometry.width();
    monitor->height = geometry.height();
    // 96 dots an inch.
    monitor->mwidth = geometry.width() * 254 / 960;
    // Whole-number arithmetic, rounded down: 1920 pixels make 508 mm and 1080 make 285.
    monitor->mheight = geometry.height() * 254 / 960;
    // An output claimed by a monitor made by hand no longer gets an automatic one from the server.
    if (primary) {
        const QList<unsigned long> ids = outputs();
        monitor->outputs[0] = ids.isEmpty() ? None : ids.first();
    }
    XRRSetMonitor(display, root, monitor);
    XRRFreeMonitors(monitor);
    XSync(display, False);
}

void X11Probe::deleteMonitor(const QString& name)
{
    d->keepMonitorsFound();
    const QByteArray atom = name.toLatin1();
    // One that is not there is gone already.
    auto previous = XSetErrorHandler(countErrors);
    XRRDeleteMonitor(d->display, DefaultRootWindow(d->display), XInternAtom(d->display, atom.constData(), False));
    // The error for an unknown name must arrive while the counting handler is in place, hence the
    // sync before the handler is put back.
    XSync(d->display, False);
    XSetErrorHandler(previous);
}

QStringList X11Probe::monitors() const
{
    QStringList described;
    int count = 0;
    // Inactive monitors are listed too, as in madeMonitors().
    XRRMonitorInfo* monitors = XRRGetMonitors(d->display, DefaultRootWindow(d->display), False, &count);
    for (int i = 0; i < count; ++i) {
        const XRRMonitorInfo& monitor = monitors[i];
        char* name = XGetAtomName(d->display, monitor.name);
        // A line reads, for example, "left 1920x1080+0+0 primary": name, size, position, then the
        // flags that apply.
        QString line = QStringLiteral("%1 %2x%3+%4+%5")
                           .arg(QString::fromLatin1(name))
                           .arg(monitor.width)
                           .arg(monitor.height)
                           .arg(monitor.x)
                           .arg(monitor.y);
        // The name was allocated by Xlib and already copied into the line.
        XFree(name);
        if (monitor.primary)
            line += QStringLiteral(" primary");
        if (monitor.automatic)
            line += QStringLiteral(" automatic");
        described << line;
    }
    if (monitors)
        XRRFreeMonitors(monitors);
    return described;
}

void X11Probe::atOnce(const std::function<void()>& changes)
{
    // Other clients' requests wait until the server is released, so they meet the changes all
    // together. The callback must work through this probe and must not wait for another program:
    // openWindow() would wait in vain for a window manager that is held up as well.
    XGrabServer(d->display);
    changes();
    XUngrabServer(d->display);
    XSync(d->display, False);
}

QRect X11Probe::workArea() const
{
    Atom type;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    QRect area;
    // The property lists four numbers for each desktop; reading four gives the area of the first.
    // Where no window manager has set it, the rectangle stays null.
    if (XGetWindowProperty(d->display, DefaultRootWindow(d->display), XInternAtom(d->display, "_NET_WORKAREA", False), 0,
                           4, False, XA_CARDINAL, &type, &format, &count, &remaining, &data) == Success &&
        count == 4 && format == 32) {
        const auto* value = reinterpret_cast<const long*>(data);
        area = QRect(int(value[0]), int(value[1]), int(value[2]), int(value[3]));
    }
    if (data)
        XFree(data);
    return area;
}

void X11Probe::addBottomPanel(int height)
{
    Display* display = d->display;
    const int screen = DefaultScreen(display);
    const int width = DisplayWidth(display, screen);
    const int bottom = DisplayHeight(display, screen);
    // With a height of 30 on a screen 1080 high, the panel's top lies at 1050.
    const ::Window panel = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, bottom - height, unsigned(width),
                                               unsigned(height), 0, 0, 0x303030);
    // The type and the struts are set before the window is mapped, so the window manager finds
    // them when it first handles the panel.
    Atom dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(display, panel, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&dock), 1);
    // left, right, top, bottom, then the start and end of each edge's extent.
    long strut[12] = {0, 0, 0, height, 0, 0, 0, 0, 0, 0, 0, width - 1};
    XChangeProperty(display, panel, XInternAtom(display, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(strut), 12);
    // The older form of the same claim, for window managers that do not read the partial one: its
    // four items are the first four of the array.
    XChangeProperty(display, panel, XInternAtom(display, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(strut), 4);
    XMapWindow(display, panel);
    XSync(display, False);
}

void X11Probe::followPlacements()
{
    // Reports creation, moves, reparenting and maps of the root's children from now on; what
    // happened earlier is not delivered, so this comes before the program under test opens its
    // windows.
    XSelectInput(d->display, DefaultRootWindow(d->display), SubstructureNotifyMask);
    // Once this returns the selection is in force at the server.
    XSync(d->display, False);
}

bool X11Probe::activationRequested(unsigned long window, unsigned long time, std::chrono::milliseconds timeout)
{
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + timeout;
    for (;;) {
        readRootEvents();
        // Both the window and the time have to match, so an earlier request for the same window is
        // not taken for this one. Requests that came in before the call count as well.
        if (std::find(d->activations.begin(), d->activations.end(), std::make_pair(window, time)) !=
            d->activations.end())
            return true;
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0)
            return false;
        // Sleeps until the server sends something or the time runs out. readRootEvents() has just
        // emptied Xlib's queue, so no event already read is left there unnoticed.
        pollfd readable{ConnectionNumber(d->display), POLLIN, 0};
        ::poll(&readable, 1, int(left));
    }
}

void X11Probe::readRootEvents()
{
    Display* display = d->display;
    const ::Window root = DefaultRootWindow(display);
    const Atom activeWindow = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    // A window gone before its title is read reads as untitled.
    auto previous = XSetErrorHandler(countErrors);
    // XPending() also reads what has arrived on the connection, so the loop ends only when nothing
    // more is at hand; it does not wait for more.
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == CreateNotify && event.xcreatewindow.parent == root) {
            const auto& created = event.xcreatewindow;
            // A first position; a later move or resize overwrites it, so that a map is recorded
            // with the last place known before it.
            d->placed[created.window] = QRect(created.x, created.y, created.width, created.height);
        } else if (event.type == ConfigureNotify && event.xconfigure.event == root) {
            const auto& moved = event.xconfigure;
            // Only reports made through the root are taken: for its direct children the
            // coordinates are those of the screen.
            d->placed[moved.window] = QRect(moved.x, moved.y, moved.width, moved.height);
        } else if (event.type == ReparentNotify && event.xreparent.parent != root) {
            // A client put into a frame: its title is noted under the frame's window, ready for
            // when the frame is mapped.
            d->framedTitles[event.xreparent.parent] = this->title(event.xreparent.window);
        } else if (event.type == ClientMessage && event.xclient.message_type == activeWindow &&
                   event.xclient.data.l[0] == 1) {
            // Item 0 was 1, a request from an application; item 1 is the time it gave for the
            // user's action.
            d->activations.emplace_back(event.xclient.window, (unsigned long)(event.xclient.data.l[1]));
        } else if (event.type == MapNotify && event.xmap.event == root) {
            const ::Window mapped = event.xmap.window;
            const auto framed = d->framedTitles.find(mapped);
            const auto placed = d->placed.find(mapped);
            // A window created before followPlacements() and not moved since has no known place,
            // and its map is left out. A framed window is listed under its client's title, another
            // under its own; one mapped twice is listed twice.
            if (placed != d->placed.end())
                d->maps.emplace_back(framed != d->framedTitles.end() ? framed->second : this->title(mapped),
                                     placed->second);
        }
    }
    XSetErrorHandler(previous);
}

std::optional<QRect> X11Probe::firstMapped(const QString& title, std::chrono::milliseconds timeout)
{
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + timeout;
    for (;;) {
        readRootEvents();
        // Maps are kept in the order they came, so this is the earliest of that title since
        // followPlacements(), and one from before the call is found at once.
        const auto found = std::find_if(d->maps.begin(), d->maps.end(),
                                        [&title](const std::pair<QString, QRect>& map) { return map.first == title; });
        if (found != d->maps.end())
            return found->second;
        // Worked out anew each round, so events about other windows do not lengthen the wait.
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0)
            return std::nullopt;
        pollfd readable{ConnectionNumber(d->display), POLLIN, 0};
        ::poll(&readable, 1, int(left));
    }
}

int X11Probe::mapCount(const QString& title)
{
    // Takes in what has arrived so far and does not wait, so a map still to come is not counted.
    readRootEvents();
    return int(std::count_if(d->maps.begin(), d->maps.end(),
                             [&title](const std::pair<QString, QRect>& map) { return map.first == title; }));
}

// Paints full-height stripes from left to right: widths of 10 and 20 make an image 30 wide, with
// the second stripe starting at 10.
QImage columns(const QList<QPair<int, QColor>>& widths, int height)
{
    int total = 0;
    for (const auto& column : widths)
        total += column.first;
    QImage image(total, height, QImage::Format_RGB32);
    QPainter painter(&image);
    int x = 0;
    for (const auto& [width, colour] : widths) {
        painter.fillRect(x, 0, width, height, colour);
        x += width;
    }
    return image;
}

QString savePicture(const QImage& image, const QString& folder, const QString& name)
{
    const QString path = QDir(folder).filePath(name);
    // The format is given outright, so the name's ending does not matter. PNG is lossless, so the
    // colours can be compared exactly after loading.
    image.save(path, "PNG");
    return path;
}

// The share of wholly black pixels, from 0 to 1: 2 black ones in an image of 4 by 2 give 0.25. A
// null image gives 0, which also avoids dividing by no pixels.
double blackShare(const QImage& image)
{
    if (image.isNull())
        return 0;
    // Brings any format to four bytes a pixel, which the loop relies on when it reads lines as
    // QRgb.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    qsizetype black = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        // The top byte is ignored and the rest must be exactly zero: 0x010101 does not count as
        // black.
        for (int x = 0; x < rgb.width(); ++x)
            black += (line[x] & 0xffffff) == 0 ? 1 : 0;
    }
    return double(black) / (double(rgb.width()) * rgb.height());
}

} // namespace velora::test
