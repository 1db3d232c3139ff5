/*
 * Asks the X server directly what its root window and pixmaps hold, and plays another program that
 * changes them. The methods share one display connection, which has to be open before they are
 * called. A pixmap id read with `property` can be handed to `pixmapExists` or `pixmapColour`, and
 * the writing methods sync before they return, so other connections see the change. The picture
 * helpers at the end need no display.
 */
#include "X11Probe.h"

#include <QDir>
#include <QPainter>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace velora::test {

namespace {
// Kept outside the class because Xlib's error handler is one plain function for the whole process;
// `pixmapExists` resets it before use.
int errors = 0;
int countErrors(Display*, XErrorEvent*)
{
    ++errors;
    return 0;
}

// Takes 8 bits per channel with red on top: 0xff8000 gives 255, 128, 0.
QColor pixelOf(XImage* image)
{
    const unsigned long pixel = XGetPixel(image, 0, 0);
    return QColor((pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff);
}
} // namespace

struct X11Probe::Data {
    Display* display = nullptr;
};

X11Probe::X11Probe() : d(new Data)
{
    d->display = XOpenDisplay(nullptr);
}

X11Probe::~X11Probe()
{
    if (d->display)
        XCloseDisplay(d->display);
    delete d;
}

unsigned long X11Probe::property(const char* name) const
{
    Atom type;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    unsigned long value = 0;
    // Asks for one 32-bit unit from offset 0, so a longer list yields its first value; an absent
    // property or another format leaves 0. Xlib hands format 32 back as longs, hence the cast.
    if (XGetWindowProperty(d->display, DefaultRootWindow(d->display), XInternAtom(d->display, name, False), 0, 1,
                           False, AnyPropertyType, &type, &format, &count, &remaining, &data) == Success &&
        count == 1 && format == 32)
        value = *reinterpret_cast<unsigned long*>(data);
    if (data)
        XFree(data);
    return value;
}

bool X11Probe::pixmapExists(unsigned long pixmap) const
{
    errors = 0;
    // An id that no longer exists raises an X error, and Xlib's default handler would end the
    // process.
    auto previous = XSetErrorHandler(countErrors);
    ::Window root;
    int x, y;
    unsigned int w, h, b, depth;
    const Status status = XGetGeometry(d->display, pixmap, &root, &x, &y, &w, &h, &b, &depth);
    // Errors arrive asynchronously: waiting here makes sure they reach the counting handler before
    // the previous one returns.
    XSync(d->display, False);
    XSetErrorHandler(previous);
    return status && errors == 0;
}

QColor X11Probe::pixmapColour(unsigned long pixmap, QPoint at) const
{
    XImage* image = XGetImage(d->display, pixmap, at.x(), at.y(), 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return {};
    const QColor colour = pixelOf(image);
    XDestroyImage(image);
    return colour;
}

QColor X11Probe::rootColour(QPoint at) const
{
    return pixmapColour(DefaultRootWindow(d->display), at);
}

QImage X11Probe::root() const
{
    const int width = DisplayWidth(d->display, DefaultScreen(d->display));
    const int height = DisplayHeight(d->display, DefaultScreen(d->display));
    XImage* image = XGetImage(d->display, DefaultRootWindow(d->display), 0, 0, width, height, AllPlanes, ZPixmap);
    QImage result(width, height, QImage::Format_RGB32);
    // RGB32 expects 0xff in the top byte, which the server's pixel need not carry.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            result.setPixel(x, y, XGetPixel(image, x, y) | 0xff000000u);
    XDestroyImage(image);
    return result;
}

unsigned long X11Probe::setForeignBackground(QColor colour)
{
    Display* display = d->display;
    const ::Window root = DefaultRootWindow(display);
    const Pixmap pixmap = XCreatePixmap(display, root, 16, 16, DefaultDepth(display, DefaultScreen(display)));
    GC gc = XCreateGC(display, pixmap, 0, nullptr);
    XSetForeground(display, gc, colour.rgb() & 0xffffff);
    XFillRectangle(display, pixmap, gc, 0, 0, 16, 16);
    XFreeGC(display, gc);
    // The server tiles the 16x16 pixmap over the whole root, and the clear after it repaints what
    // is visible.
    XSetWindowBackgroundPixmap(display, root, pixmap);
    XClearWindow(display, root);
    XChangeProperty(display, root, XInternAtom(display, "_XROOTPMAP_ID", False), XA_PIXMAP, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(const_cast<Pixmap*>(&pixmap)), 1);
    XSync(display, False);
    // Not freed here: the id stays usable for the caller until this probe's connection closes.
    return pixmap;
}

void X11Probe::setProperty32(const char* name, unsigned long value, bool cardinal)
{
    // Xlib reads format 32 data as longs, so the address of an unsigned long fits on 64-bit
    // systems too.
    XChangeProperty(d->display, DefaultRootWindow(d->display), XInternAtom(d->display, name, False),
                    cardinal ? XA_CARDINAL : XA_PIXMAP, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&value), 1);
    XSync(d->display, False);
}

QImage columns(const QList<QPair<int, QColor>>& widths, int height)
{
    int total = 0;
    for (const auto& column : widths)
        total += column.first;
    QImage image(total, height, QImage::Format_RGB32);
    QPainter painter(&image);
    // Left edge of the next column: widths 50, 150, 150 and 50 start at 0, 50, 200 and 350.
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
    // PNG is lossless, so tests can compare colours exactly.
    image.save(path, "PNG");
    return path;
}

} // namespace velora::test
