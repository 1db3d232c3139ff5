/*
 * Paints pictures into root-sized pixmaps and puts them up as the background of an X screen's
 * root. Setting has two halves: preparePicture uploads the pixmap on a display connection kept
 * with it, and the function it returns commits that pixmap and passes the new record to the shared
 * RootRefits. setPicture runs both halves at once. Reading back needs the stored record and the
 * root's own property to agree.
 */
#include "desktop/X11RootBackend.h"

#include "desktop/PixmapUpload.h"
#include "desktop/PreparedPixmap.h"
#include "desktop/RootPixmaps.h"
#include "desktop/RootRecord.h"
#include "desktop/RootRefits.h"
#include "desktop/X11Workspaces.h"
#include "foundation/Console.h"

#include <X11/Xlib.h>

namespace velora::desktop {

X11RootBackend::X11RootBackend() : refits_(std::make_shared<RootRefits>()), workspaces_(std::make_unique<X11Workspaces>())
{
    refits_->refitAll();
}

X11RootBackend::~X11RootBackend() = default;

QString X11RootBackend::recordPath(int xScreen)
{
    return RootRecord::path(xScreen);
}

std::optional<QString> X11RootBackend::currentPicture(const Monitor& monitor) const
{
    const auto record = RootRecord::read(monitor.xScreen);
    if (!record || !record->screens.contains(monitor.key))
        return std::nullopt;
    const RootDisplay display(openDisplay());
    // A record for X screen 1 on a display with a single screen stops here, before the root lookup
    // is asked for a screen that does not exist.
    if (!display || monitor.xScreen >= ScreenCount(display.get()))
        return std::nullopt;
    // Another program that set a background since has put a different id here, so the recorded
    // file no longer tells what is shown.
    if (rootPixmap(display.get(), monitor.xScreen, "_XROOTPMAP_ID") != record->pixmap)
        return std::nullopt;
    return record->screens.value(monitor.key).toString();
}

bool X11RootBackend::setPicture(const Monitor& monitor, const QString& file, const QImage* decoded)
{
    return preparePicture(monitor, file, decoded)();
}

DesktopBackend::Prepared X11RootBackend::preparePicture(const Monitor& monitor, const QString& file,
                                                        const QImage* decoded)
{
    // A failure is returned as a callable that says false, not as an empty function, so setPicture
    // can call the result without testing it.
    const auto failed = [] { return false; };
    const QImage picture = decoded ? *decoded : PixmapUpload::load(file);
    if (picture.isNull())
        return failed;
    auto prepared = std::make_shared<PreparedPixmap>();
    const int screen = monitor.xScreen;
    prepared->display = openRootDisplay(screen, monitor.name);
    Display* display = prepared->display.get();
    if (!display)
        return failed;
    const int depth = DefaultDepth(display, screen);
    const QSize rootSize(DisplayWidth(display, screen), DisplayHeight(display, screen));
    // A monitor 1920 wide at x 1000 on a root 1920 wide leaves an area 920 wide. The upload gets
    // both this part and the full geometry.
    const QRect area = monitor.geometry.intersected(QRect(QPoint(), rootSize));
    if (area.isEmpty()) {
        console(QStringLiteral("The monitor %1 lies outside the X screen").arg(monitor.name));
        return failed;
    }
    prepared->monitor = monitor;
    prepared->file = file;
    prepared->area = area;
    prepared->rootSize = rootSize;
    prepared->pixmap = XCreatePixmap(display, RootWindow(display, screen), rootSize.width(), rootSize.height(), depth);
    {
        // The inner scope ends the upload before XSync, so requests sent by its destructor are
        // covered by that round trip as well.
        PixmapUpload upload(display, screen, prepared->pixmap);
        // What the other monitors show stays; a monitor covering the root leaves nothing to keep.
        if (area != QRect(QPoint(), rootSize)) {
            const Pixmap previous = rootPixmap(display, screen, "_XROOTPMAP_ID");
            upload.underlay(previous, picture, rootSize);
            if (previous != None && hasGeometry(display, previous, rootSize, depth))
                prepared->copiedFrom = previous;
        }
        upload.paint(picture, monitor.geometry, area);
    }
    // Waits here until the server has handled the upload, so the returned function need not wait
    // for it.
    XSync(display, False);
    // Run on the main thread, as the backend's owner keeps it alive while it sets.
    return [prepared, weak = std::weak_ptr<RootRefits>(refits_)] {
        if (!prepared->display)
            return false;
        // Held weakly, so a prepared picture does not keep the refits alive. Once the backend is
        // gone the pixmap is committed alone, with no one to hand the record to.
        const auto refits = weak.lock();
        const auto record = refits ? refits->commit(*prepared) : RootPixmaps::commitAlone(*prepared);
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
