#include "desktop/X11RootBackend.h"

#include "desktop/AspectFill.h"
#include "desktop/X11Workspaces.h"
#include "foundation/Console.h"
#include "foundation/Paths.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <cstring>
#include <mutex>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace velora::desktop {

namespace {

// Which monitor shows which file, and the pixmap that carries them.
struct Record {
    unsigned long pixmap = 0;
    QJsonObject screens;
};

std::optional<Record> readRecord(int xScreen)
{
    QFile file(X11RootBackend::recordPath(xScreen));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    const qint64 pixmap = object.value(QStringLiteral("pixmap")).toInteger();
    if (pixmap <= 0)
        return std::nullopt;
    return Record{static_cast<unsigned long>(pixmap), object.value(QStringLiteral("screens")).toObject()};
}

bool writeRecord(const Record& record, int xScreen)
{
    QSaveFile file(X11RootBackend::recordPath(xScreen));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QJsonObject object{{QStringLiteral("pixmap"), qint64(record.pixmap)},
                             {QStringLiteral("screens"), record.screens}};
    file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    return file.commit();
}

// Xlib reports protocol errors to one process-wide handler whose default exits; while a guard
// lives, errors are counted instead. Main thread only, as every caller here.
class ErrorGuard {
public:
    ErrorGuard() : lock_(mutex_), previous_(XSetErrorHandler(&ErrorGuard::count)) { errors_ = 0; }
    ~ErrorGuard() { XSetErrorHandler(previous_); }
    // Waits for the server's answer to everything sent so far.
    bool failed(Display* display) const
    {
        XSync(display, False);
        return errors_ > 0;
    }

private:
    static int count(Display*, XErrorEvent*)
    {
        ++errors_;
        return 0;
    }
    // Sets are prepared off the main thread: one guard at a time.
    static inline std::mutex mutex_;
    static inline int errors_ = 0;
    std::lock_guard<std::mutex> lock_;
    int (*previous_)(Display*, XErrorEvent*);
};

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

Pixmap pixmapProperty(Display* display, ::Window root, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    Pixmap result = None;
    if (XGetWindowProperty(display, root, property, 0, 1, False, XA_PIXMAP, &type, &format,
                           &count, &remaining, &data) == Success &&
        type == XA_PIXMAP && format == 32 && count == 1)
        result = *reinterpret_cast<Pixmap*>(data);
    if (data)
        XFree(data);
    return result;
}

bool sameGeometry(Display* display, Pixmap pixmap, int width, int height, int depth)
{
    ErrorGuard guard;
    ::Window root;
    int x, y;
    unsigned int w = 0, h = 0, border, d = 0;
    const Status status = XGetGeometry(display, pixmap, &root, &x, &y, &w, &h, &border, &d);
    return !guard.failed(display) && status && int(w) == width && int(h) == height && int(d) == depth;
}

// Copies `image` (RGB32) into `pixmap` at `at`, through shared memory where the server offers it.
void upload(Display* display, int screen, Pixmap pixmap, GC gc, const QImage& image, QPoint at)
{
    Visual* visual = DefaultVisual(display, screen);
    const int depth = DefaultDepth(display, screen);
    if (XShmQueryExtension(display)) {
        XShmSegmentInfo segment{};
        XImage* shared = XShmCreateImage(display, visual, depth, ZPixmap, nullptr, &segment, image.width(),
                                         image.height());
        if (shared) {
            segment.shmid = shmget(IPC_PRIVATE, size_t(shared->bytes_per_line) * shared->height, IPC_CREAT | 0600);
            void* address = segment.shmid >= 0 ? shmat(segment.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
            if (address != reinterpret_cast<void*>(-1)) {
                segment.shmaddr = shared->data = static_cast<char*>(address);
                segment.readOnly = False;
                ErrorGuard guard;
                XShmAttach(display, &segment);
                const bool attached = !guard.failed(display);
                // Marked for removal now, so the segment goes with the last detach whatever happens.
                shmctl(segment.shmid, IPC_RMID, nullptr);
                if (attached) {
                    for (int row = 0; row < image.height(); ++row)
                        std::memcpy(shared->data + qsizetype(row) * shared->bytes_per_line, image.constScanLine(row),
                                    size_t(image.width()) * 4);
                    XShmPutImage(display, pixmap, gc, shared, 0, 0, at.x(), at.y(), image.width(), image.height(),
                                 False);
                    XSync(display, False);
                    XShmDetach(display, &segment);
                }
                shmdt(address);
                shared->data = nullptr;
                XDestroyImage(shared);
                if (attached)
                    return;
            } else {
                if (segment.shmid >= 0)
                    shmctl(segment.shmid, IPC_RMID, nullptr);
                XDestroyImage(shared);
            }
        }
    }
    // A remote display: the pixels go through the socket.
    XImage* plain = XCreateImage(display, visual, depth, ZPixmap, 0,
                                 const_cast<char*>(reinterpret_cast<const char*>(image.constBits())), image.width(),
                                 image.height(), 32, int(image.bytesPerLine()));
    XPutImage(display, pixmap, gc, plain, 0, 0, at.x(), at.y(), image.width(), image.height());
    plain->data = nullptr;
    XDestroyImage(plain);
}

QImage load(const QString& file)
{
    QImageReader reader(file);
    QImage image = reader.read();
    if (image.isNull())
        console(QStringLiteral("Cannot read the desktop picture %1: %2").arg(file, reader.errorString()));
    return image;
}

} // namespace

X11RootBackend::X11RootBackend() : workspaces_(std::make_unique<X11Workspaces>()) {}

X11RootBackend::~X11RootBackend() = default;

QString X11RootBackend::recordPath(int xScreen)
{
    const QString name = xScreen == 0 ? QStringLiteral("currentPicture.json")
                                      : QStringLiteral("currentPicture-%1.json").arg(xScreen);
    return QDir(paths::dataDir()).filePath(name);
}

std::optional<QString> X11RootBackend::currentPicture(const Monitor& monitor) const
{
    const auto record = readRecord(monitor.xScreen);
    if (!record || !record->screens.contains(monitor.key))
        return std::nullopt;
    const DisplayHandle display(XOpenDisplay(nullptr));
    if (!display || monitor.xScreen >= ScreenCount(display.get()))
        return std::nullopt;
    const Pixmap shown = pixmapProperty(display.get(), RootWindow(display.get(), monitor.xScreen),
                                        XInternAtom(display.get(), "_XROOTPMAP_ID", False));
    if (shown != record->pixmap)
        return std::nullopt;
    return record->screens.value(monitor.key).toString();
}

namespace {

// A new root pixmap with the picture in place, on the connection that will leave it to the server.
struct PreparedPixmap {
    DisplayHandle display;
    Pixmap pixmap = None;
    Pixmap copiedFrom = None;
    QRect area;
    Monitor monitor;
    QString file;
};

// Copies what lies outside `area` from `from` to `to`, both the size of the root.
void copyAround(Display* display, Pixmap from, Pixmap to, const QRect& area, const QSize& root)
{
    GC gc = XCreateGC(display, to, 0, nullptr);
    const QRect bands[] = {{0, 0, root.width(), area.top()},
                           {0, area.bottom() + 1, root.width(), root.height() - area.bottom() - 1},
                           {0, area.top(), area.left(), area.height()},
                           {area.right() + 1, area.top(), root.width() - area.right() - 1, area.height()}};
    for (const QRect& band : bands)
        if (!band.isEmpty())
            XCopyArea(display, from, to, gc, band.x(), band.y(), band.width(), band.height(), band.x(), band.y());
    XFreeGC(display, gc);
}

bool commit(PreparedPixmap& prepared)
{
    Display* display = prepared.display.get();
    const int screen = prepared.monitor.xScreen;
    const ::Window root = RootWindow(display, screen);
    const QSize rootSize(DisplayWidth(display, screen), DisplayHeight(display, screen));
    const Atom rootAtom = XInternAtom(display, "_XROOTPMAP_ID", False);
    const Atom setterAtom = XInternAtom(display, "ESETROOT_PMAP_ID", False);
    const Pixmap previous = pixmapProperty(display, root, rootAtom);
    const Pixmap retained = pixmapProperty(display, root, setterAtom);
    // Another monitor changed since the upload: what it shows now is kept.
    if (previous != prepared.copiedFrom && previous != None && prepared.area != QRect(QPoint(), rootSize) &&
        sameGeometry(display, previous, rootSize.width(), rootSize.height(), DefaultDepth(display, screen)))
        copyAround(display, previous, prepared.pixmap, prepared.area, rootSize);

    XSetWindowBackgroundPixmap(display, root, prepared.pixmap);
    XClearWindow(display, root);
    for (const Atom atom : {rootAtom, setterAtom})
        XChangeProperty(display, root, atom, XA_PIXMAP, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&prepared.pixmap), 1);
    if (retained != None && retained == previous) {
        // The previous setter left its pixmap to the server; this frees it, so one picture is held.
        ErrorGuard guard;
        XKillClient(display, retained);
        guard.failed(display);
    }
    XSetCloseDownMode(display, RetainPermanent);
    XSync(display, False);
    prepared.display.reset();

    auto record = readRecord(screen);
    if (!record || record->pixmap != previous)
        record = Record();
    record->pixmap = prepared.pixmap;
    record->screens.insert(prepared.monitor.key, prepared.file);
    if (!writeRecord(*record, screen))
        console(QStringLiteral("Cannot record the desktop picture in %1").arg(X11RootBackend::recordPath(screen)));
    return true;
}

} // namespace

bool X11RootBackend::setPicture(const Monitor& monitor, const QString& file, const QImage* decoded)
{
    return preparePicture(monitor, file, decoded)();
}

DesktopBackend::Prepared X11RootBackend::preparePicture(const Monitor& monitor, const QString& file,
                                                        const QImage* decoded)
{
    const auto failed = [] { return false; };
    const QImage picture = decoded ? *decoded : load(file);
    if (picture.isNull())
        return failed;
    auto prepared = std::make_shared<PreparedPixmap>();
    prepared->display.reset(XOpenDisplay(nullptr));
    Display* display = prepared->display.get();
    if (!display) {
        console(QStringLiteral("Cannot open the X display to set the desktop picture"));
        return failed;
    }
    const int screen = monitor.xScreen;
    if (screen < 0 || screen >= ScreenCount(display)) {
        console(QStringLiteral("The X display has no screen %1 for the monitor %2").arg(screen).arg(monitor.name));
        return failed;
    }
    const int depth = DefaultDepth(display, screen);
    const Visual* visual = DefaultVisual(display, screen);
    if ((depth != 24 && depth != 32) || visual->red_mask != 0xff0000 || visual->green_mask != 0xff00 ||
        visual->blue_mask != 0xff) {
        console(QStringLiteral("The X display's colour depth %1 is not supported for desktop pictures").arg(depth));
        return failed;
    }
    const ::Window root = RootWindow(display, screen);
    const QSize rootSize(DisplayWidth(display, screen), DisplayHeight(display, screen));
    const QRect area = monitor.geometry.intersected(QRect(QPoint(), rootSize));
    if (area.isEmpty()) {
        console(QStringLiteral("The monitor %1 lies outside the X screen").arg(monitor.name));
        return failed;
    }
    prepared->monitor = monitor;
    prepared->file = file;
    prepared->area = area;
    prepared->pixmap = XCreatePixmap(display, root, rootSize.width(), rootSize.height(), depth);
    GC gc = XCreateGC(display, prepared->pixmap, 0, nullptr);
    // What the other monitors show stays; a monitor covering the root leaves nothing to keep.
    if (area != QRect(QPoint(), rootSize)) {
        const Pixmap previous = pixmapProperty(display, root, XInternAtom(display, "_XROOTPMAP_ID", False));
        XSetForeground(display, gc, BlackPixel(display, screen));
        XFillRectangle(display, prepared->pixmap, gc, 0, 0, rootSize.width(), rootSize.height());
        if (previous != None && sameGeometry(display, previous, rootSize.width(), rootSize.height(), depth)) {
            copyAround(display, previous, prepared->pixmap, area, rootSize);
            prepared->copiedFrom = previous;
        }
    }
    // A monitor partly off the screen shows the part of its picture that lands on it.
    const QImage filled = aspectFilled(picture, monitor.geometry.size()).convertToFormat(QImage::Format_RGB32);
    const QImage visible = area == monitor.geometry ? filled : filled.copy(area.translated(-monitor.geometry.topLeft()));
    upload(display, screen, prepared->pixmap, gc, visible, area.topLeft());
    XFreeGC(display, gc);
    XSync(display, False);
    return [prepared] { return prepared->display && commit(*prepared); };
}

rx::Observable<rx::Unit> X11RootBackend::workspaceChanges() const
{
    return workspaces_->changes();
}

} // namespace velora::desktop
