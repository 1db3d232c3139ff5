#include "desktop/X11RootBackend.h"

#include "desktop/AspectFill.h"
#include "desktop/ScreenChanges.h"
#include "desktop/X11Workspaces.h"
#include "foundation/Console.h"
#include "foundation/Paths.h"
#include "rx/DisposeBag.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSaveFile>
#include <QSet>
#include <QThreadPool>
#include <cstring>
#include <utility>
#include <mutex>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace velora::desktop {

namespace {

// What one X screen looks like: the root's size and its monitors.
struct Layout {
    QSize root;
    QList<Monitor> monitors;
    bool operator==(const Layout&) const = default;
};

// Which monitor shows which file, and the pixmap that carries them, painted for a root of `root`
// with each monitor's picture filled into its area then (none in a record written before areas
// were kept).
struct Record {
    unsigned long pixmap = 0;
    QJsonObject screens;
    QSize root;
    QHash<QString, QRect> areas;
};

QJsonArray toJson(const QRect& rect)
{
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

QRect rectFrom(const QJsonValue& value)
{
    const QJsonArray numbers = value.toArray();
    return numbers.size() == 4 ? QRect(numbers[0].toInt(), numbers[1].toInt(), numbers[2].toInt(), numbers[3].toInt())
                               : QRect();
}

std::optional<Record> readRecord(int xScreen)
{
    QFile file(X11RootBackend::recordPath(xScreen));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    const qint64 pixmap = object.value(QStringLiteral("pixmap")).toInteger();
    if (pixmap <= 0)
        return std::nullopt;
    Record record{static_cast<unsigned long>(pixmap), object.value(QStringLiteral("screens")).toObject(), {}, {}};
    record.root = rectFrom(object.value(QStringLiteral("root"))).size();
    const QJsonObject areas = object.value(QStringLiteral("areas")).toObject();
    for (auto area = areas.begin(); area != areas.end(); ++area)
        record.areas.insert(area.key(), rectFrom(area.value()));
    return record;
}

bool writeRecord(const Record& record, int xScreen)
{
    QSaveFile file(X11RootBackend::recordPath(xScreen));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QJsonObject areas;
    for (auto area = record.areas.begin(); area != record.areas.end(); ++area)
        areas.insert(area.key(), toJson(area.value()));
    const QJsonObject object{{QStringLiteral("pixmap"), qint64(record.pixmap)},
                             {QStringLiteral("screens"), record.screens},
                             {QStringLiteral("root"), toJson(QRect(QPoint(), record.root))},
                             {QStringLiteral("areas"), areas}};
    file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    return file.commit();
}

// Whether each monitor of `now` that has a picture shows it filled into its area as it is.
bool fits(const Record& record, const Layout& now)
{
    if (record.root != now.root)
        return false;
    for (const Monitor& monitor : now.monitors)
        if (record.screens.contains(monitor.key) && record.areas.value(monitor.key) != monitor.geometry)
            return false;
    return true;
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
// A refit paints every monitor of the root anew from the record, which it leaves as it is but for
// the areas, those of `areas`.
struct PreparedPixmap {
    DisplayHandle display;
    Pixmap pixmap = None;
    Pixmap copiedFrom = None;
    QRect area;
    QSize rootSize;
    Monitor monitor;
    QString file;
    bool refit = false;
    QHash<QString, QRect> areas;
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

// Frees the pixmaps the setter of `pixmaps` left to the server, one by one, on a connection of its
// own; those the root still names stay.
void release(const QList<std::pair<int, Pixmap>>& pixmaps)
{
    const DisplayHandle display(XOpenDisplay(nullptr));
    if (!display)
        return;
    ErrorGuard guard;
    for (const auto& [screen, pixmap] : pixmaps) {
        if (screen >= ScreenCount(display.get()))
            continue;
        const ::Window root = RootWindow(display.get(), screen);
        if (pixmap != pixmapProperty(display.get(), root, XInternAtom(display.get(), "_XROOTPMAP_ID", False)) &&
            pixmap != pixmapProperty(display.get(), root, XInternAtom(display.get(), "ESETROOT_PMAP_ID", False)))
            XKillClient(display.get(), pixmap);
    }
    guard.failed(display.get());
}

// The record of the root as it is now; none where the root changed since the refit was prepared.
// `heldBack` keeps the pixmap this replaces for one change more, and gives up the one it kept.
std::optional<Record> commit(PreparedPixmap& prepared, Pixmap* heldBack)
{
    Display* display = prepared.display.get();
    const int screen = prepared.monitor.xScreen;
    const ::Window root = RootWindow(display, screen);
    const QSize rootSize(DisplayWidth(display, screen), DisplayHeight(display, screen));
    const Atom rootAtom = XInternAtom(display, "_XROOTPMAP_ID", False);
    const Atom setterAtom = XInternAtom(display, "ESETROOT_PMAP_ID", False);
    const Pixmap previous = pixmapProperty(display, root, rootAtom);
    const Pixmap retained = pixmapProperty(display, root, setterAtom);
    // A set came between: the refit starts again from what the root shows now.
    if (prepared.refit && previous != prepared.copiedFrom)
        return std::nullopt;
    // What the other monitors show was kept: painted over, or copied from the pixmap shown.
    bool othersKept = prepared.area == QRect(QPoint(), rootSize) || (previous != None && previous == prepared.copiedFrom);
    // Another monitor changed since the upload: what it shows now is kept.
    if (!othersKept && previous != None &&
        sameGeometry(display, previous, rootSize.width(), rootSize.height(), DefaultDepth(display, screen))) {
        copyAround(display, previous, prepared.pixmap, prepared.area, rootSize);
        othersKept = true;
    }

    XSetWindowBackgroundPixmap(display, root, prepared.pixmap);
    XClearWindow(display, root);
    for (const Atom atom : {rootAtom, setterAtom})
        XChangeProperty(display, root, atom, XA_PIXMAP, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&prepared.pixmap), 1);
    XSetCloseDownMode(display, RetainPermanent);
    // The previous setter left its pixmap to the server. A program that read the property just
    // before this change (a pseudo-transparent terminal) may still draw from it, so it is freed
    // one change later, the one it held back freed now; without a place to hold it, at once.
    const Pixmap replaced = retained != None && retained == previous ? retained : None;
    const Pixmap freed = heldBack ? std::exchange(*heldBack, replaced) : replaced;
    if (freed != None && freed != prepared.pixmap) {
        ErrorGuard guard;
        XKillClient(display, freed);
        guard.failed(display);
    }
    XSync(display, False);
    prepared.display.reset();

    auto record = readRecord(screen);
    if (!record || record->pixmap != previous)
        record = Record();
    record->pixmap = prepared.pixmap;
    record->root = prepared.rootSize;
    if (prepared.refit) {
        record->areas = prepared.areas;
    } else {
        record->screens.insert(prepared.monitor.key, prepared.file);
        if (!othersKept)
            record->areas.clear();
        record->areas.insert(prepared.monitor.key, prepared.monitor.geometry);
    }
    if (!writeRecord(*record, screen))
        console(QStringLiteral("Cannot record the desktop picture in %1").arg(X11RootBackend::recordPath(screen)));
    return record;
}

// A display connection on which `xScreen`'s root can take a picture; none, with a console line, where it cannot.
DisplayHandle openDisplayFor(int xScreen, const QString& monitorName)
{
    DisplayHandle display(XOpenDisplay(nullptr));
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

// Fills `picture` into `geometry` of the root-sized `pixmap`; a monitor partly off the screen
// shows the part of its picture that lands on it.
void paint(Display* display, int screen, Pixmap pixmap, GC gc, const QImage& picture, const QRect& geometry,
           const QRect& area)
{
    const QImage filled = aspectFilled(picture, geometry.size()).convertToFormat(QImage::Format_RGB32);
    const QImage visible = area == geometry ? filled : filled.copy(area.translated(-geometry.topLeft()));
    upload(display, screen, pixmap, gc, visible, area.topLeft());
}

// A monitor's key, its area now and the file it shows.
struct Shown {
    QString key;
    QRect geometry;
    QString file;
};

// Off the main thread: the root of `xScreen` made again at its size now, each of `shown` filled
// into it; none unless the root still shows `from`, the pixmap of the record.
std::shared_ptr<PreparedPixmap> prepareRefit(int xScreen, const QList<Shown>& shown, Pixmap from)
{
    auto prepared = std::make_shared<PreparedPixmap>();
    prepared->display = openDisplayFor(xScreen, QString());
    Display* display = prepared->display.get();
    if (!display)
        return nullptr;
    const ::Window root = RootWindow(display, xScreen);
    if (pixmapProperty(display, root, XInternAtom(display, "_XROOTPMAP_ID", False)) != from)
        return nullptr;
    const QSize rootSize(DisplayWidth(display, xScreen), DisplayHeight(display, xScreen));
    prepared->refit = true;
    prepared->copiedFrom = from;
    prepared->rootSize = rootSize;
    prepared->area = QRect(QPoint(), rootSize);
    prepared->monitor.xScreen = xScreen;
    prepared->pixmap = XCreatePixmap(display, root, rootSize.width(), rootSize.height(), DefaultDepth(display, xScreen));
    GC gc = XCreateGC(display, prepared->pixmap, 0, nullptr);
    XSetForeground(display, gc, BlackPixel(display, xScreen));
    XFillRectangle(display, prepared->pixmap, gc, 0, 0, rootSize.width(), rootSize.height());
    for (const Shown& each : shown) {
        const QRect area = each.geometry.intersected(prepared->area);
        const QImage picture = area.isEmpty() ? QImage() : load(each.file);
        if (!picture.isNull())
            paint(display, xScreen, prepared->pixmap, gc, picture, each.geometry, area);
        prepared->areas.insert(each.key, each.geometry);
    }
    XFreeGC(display, gc);
    XSync(display, False);
    return prepared;
}

} // namespace

// Refits run on the main thread but for the painting; a finished one comes back through the
// application's event loop and finds this gone when the backend went first. The first comes at
// once where the root shows pictures painted for monitors that have changed since, also while
// the program was not running.
class X11RootBackend::Refits : public std::enable_shared_from_this<Refits> {
public:
    Refits()
    {
        if (screens_)
            screens_->changes().subscribe([this](rx::Unit) { refitAll(); }).disposed(bag_);
    }

    ~Refits()
    {
        finishedWhileGoing();
        QList<std::pair<int, Pixmap>> held;
        for (auto each = heldBack_.cbegin(); each != heldBack_.cend(); ++each)
            if (each.value() != None)
                held.append({each.key(), each.value()});
        if (!held.isEmpty())
            release(held);
    }

    std::optional<Record> commit(PreparedPixmap& prepared)
    {
        return desktop::commit(prepared, &heldBack_[prepared.monitor.xScreen]);
    }

    void refitAll()
    {
        for (int xScreen = 0; screens_ && xScreen < screens_->screenCount(); ++xScreen)
            refit(xScreen, false);
    }

    // Makes the root of `xScreen` again where the record was painted for another layout than
    // the one now, or wherever `force` says.
    void refit(int xScreen, bool force)
    {
        if (running_.contains(xScreen)) {
            again_[xScreen] = again_.value(xScreen) || force;
            return;
        }
        const Layout now = layout(xScreen);
        if (now.root.isEmpty() || (!force && fitted_.contains(xScreen) && fitted_.value(xScreen) == now))
            return;
        fitted_.insert(xScreen, now);
        const auto record = readRecord(xScreen);
        if (!record || (!force && fits(*record, now)))
            return;
        QList<Shown> shown;
        for (const Monitor& monitor : now.monitors)
            if (record->screens.contains(monitor.key))
                shown.append({monitor.key, monitor.geometry, record->screens.value(monitor.key).toString()});
        if (shown.isEmpty())
            return;
        running_.insert(xScreen);
        QThreadPool::globalInstance()->start(
            [weak = weak_from_this(), done = done_, xScreen, shown, from = Pixmap(record->pixmap)] {
                std::shared_ptr<PreparedPixmap> prepared = prepareRefit(xScreen, shown, from);
                QCoreApplication* application = QCoreApplication::instance();
                if (!application || !done->keep(xScreen, std::move(prepared)))
                    return;
                QMetaObject::invokeMethod(
                    application,
                    [weak, done, xScreen] {
                        std::shared_ptr<PreparedPixmap> prepared = done->take(xScreen);
                        if (auto self = weak.lock())
                            self->finished(xScreen, prepared);
                    },
                    Qt::QueuedConnection);
            });
    }

    // After a set: a pixmap made for the screen as it was before a change is fitted again.
    void setCommitted(int xScreen, const Record& record)
    {
        const Layout now = layout(xScreen);
        if (!fits(record, now))
            refit(xScreen, true);
        else if (!running_.contains(xScreen))
            fitted_.insert(xScreen, now);
    }

private:
    Layout layout(int xScreen) const
    {
        if (!screens_)
            return {};
        Layout result{screens_->rootSize(xScreen), {}};
        for (const Monitor& monitor : screens_->monitors())
            if (monitor.xScreen == xScreen)
                result.monitors.append(monitor);
        return result;
    }

    void finished(int xScreen, const std::shared_ptr<PreparedPixmap>& prepared)
    {
        running_.remove(xScreen);
        const bool overtaken = prepared && !commit(*prepared);
        const auto again = again_.constFind(xScreen);
        if (overtaken || again != again_.constEnd()) {
            const bool force = overtaken || *again;
            again_.remove(xScreen);
            refit(xScreen, force);
        }
    }

    // Refits painted and not yet taken by the event loop. Each holds a connection of its own,
    // closed here as the backend goes: left to the loop, it could outlive its server, and Xlib
    // ends the whole program when a connection to a server gone is closed.
    struct Finished {
        std::mutex mutex;
        bool closed = false;
        QHash<int, std::shared_ptr<PreparedPixmap>> prepared;

        // False once the backend went: `refit` is dropped at once.
        bool keep(int xScreen, std::shared_ptr<PreparedPixmap> refit)
        {
            const std::lock_guard lock(mutex);
            if (closed)
                return false;
            prepared.insert(xScreen, std::move(refit));
            return true;
        }
        std::shared_ptr<PreparedPixmap> take(int xScreen)
        {
            const std::lock_guard lock(mutex);
            return prepared.take(xScreen);
        }
    };

    void finishedWhileGoing()
    {
        QHash<int, std::shared_ptr<PreparedPixmap>> dropped;
        const std::lock_guard lock(done_->mutex);
        done_->closed = true;
        dropped.swap(done_->prepared);
    }

    std::shared_ptr<Finished> done_ = std::make_shared<Finished>();
    const QPointer<ScreenChanges> screens_ = ScreenChanges::ofDisplay();
    QHash<int, Layout> fitted_;
    QSet<int> running_;
    // A change came while the refit ran; forced where a set came too.
    QHash<int, bool> again_;
    // Per X screen, the pixmap the last change replaced.
    QHash<int, Pixmap> heldBack_;
    rx::DisposeBag bag_;
};

X11RootBackend::X11RootBackend() : refits_(std::make_shared<Refits>()), workspaces_(std::make_unique<X11Workspaces>())
{
    refits_->refitAll();
}

X11RootBackend::~X11RootBackend() = default;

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
    const int screen = monitor.xScreen;
    prepared->display = openDisplayFor(screen, monitor.name);
    Display* display = prepared->display.get();
    if (!display)
        return failed;
    const int depth = DefaultDepth(display, screen);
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
    prepared->rootSize = rootSize;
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
    paint(display, screen, prepared->pixmap, gc, picture, monitor.geometry, area);
    XFreeGC(display, gc);
    XSync(display, False);
    // Run on the main thread, as the backend's owner keeps it alive while it sets.
    return [prepared, weak = std::weak_ptr<Refits>(refits_)] {
        if (!prepared->display)
            return false;
        const auto refits = weak.lock();
        const auto record = refits ? refits->commit(*prepared) : commit(*prepared, nullptr);
        if (!record)
            return false;
        if (refits)
            refits->setCommitted(prepared->monitor.xScreen, *record);
        return true;
    };
}

rx::Observable<rx::Unit> X11RootBackend::workspaceChanges() const
{
    return workspaces_->changes();
}

} // namespace velora::desktop
