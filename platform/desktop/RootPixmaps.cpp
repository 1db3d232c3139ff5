#include "desktop/RootPixmaps.h"

#include "desktop/PixmapUpload.h"
#include "desktop/PreparedPixmap.h"
#include "desktop/XErrorGuard.h"
#include "foundation/Console.h"

#include <QList>
#include <utility>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace velora::desktop {

RootPixmaps::~RootPixmaps()
{
    QList<std::pair<int, Pixmap>> held;
    for (auto each = heldBack_.cbegin(); each != heldBack_.cend(); ++each)
        if (each.value() != None)
            held.append({each.key(), each.value()});
    if (held.isEmpty())
        return;
    // One by one, on a connection of its own.
    const RootDisplay display(openDisplay());
    if (!display)
        return;
    XErrorGuard guard;
    for (const auto& [screen, pixmap] : held)
        if (screen < ScreenCount(display.get()) && pixmap != rootPixmap(display.get(), screen, "_XROOTPMAP_ID") &&
            pixmap != rootPixmap(display.get(), screen, "ESETROOT_PMAP_ID"))
            XKillClient(display.get(), pixmap);
    guard.failed(display.get());
}

std::optional<RootRecord> RootPixmaps::commit(PreparedPixmap& prepared)
{
    return commit(prepared, &heldBack_[prepared.monitor.xScreen]);
}

std::optional<RootRecord> RootPixmaps::commitAlone(PreparedPixmap& prepared)
{
    return commit(prepared, nullptr);
}

std::optional<RootRecord> RootPixmaps::commit(PreparedPixmap& prepared, unsigned long* heldBack)
{
    Display* display = prepared.display.get();
    const int screen = prepared.monitor.xScreen;
    const ::Window root = RootWindow(display, screen);
    const QSize rootSize(DisplayWidth(display, screen), DisplayHeight(display, screen));
    const Pixmap previous = rootPixmap(display, screen, "_XROOTPMAP_ID");
    const Pixmap retained = rootPixmap(display, screen, "ESETROOT_PMAP_ID");
    // A set came between: the refit starts again from what the root shows now.
    if (prepared.refit && previous != prepared.copiedFrom)
        return std::nullopt;
    // What the other monitors show was kept: painted over, or copied from the pixmap shown.
    bool othersKept = prepared.area == QRect(QPoint(), rootSize) || (previous != None && previous == prepared.copiedFrom);
    // Another monitor changed since the upload: what it shows now is kept.
    if (!othersKept && previous != None && hasGeometry(display, previous, rootSize, DefaultDepth(display, screen))) {
        PixmapUpload(display, screen, prepared.pixmap).copyAround(previous, prepared.area, rootSize);
        othersKept = true;
    }

    XSetWindowBackgroundPixmap(display, root, prepared.pixmap);
    XClearWindow(display, root);
    for (const char* property : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"})
        XChangeProperty(display, root, XInternAtom(display, property, False), XA_PIXMAP, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&prepared.pixmap), 1);
    XSetCloseDownMode(display, RetainPermanent);
    // The previous setter left its pixmap to the server: freed one change later, the one held
    // back freed now; without a place to hold it, at once.
    const Pixmap replaced = retained != None && retained == previous ? retained : None;
    const Pixmap freed = heldBack ? std::exchange(*heldBack, replaced) : replaced;
    if (freed != None && freed != prepared.pixmap) {
        XErrorGuard guard;
        XKillClient(display, freed);
        guard.failed(display);
    }
    XSync(display, False);
    prepared.display.reset();

    auto record = RootRecord::read(screen);
    if (!record || record->pixmap != previous)
        record = RootRecord();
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
    if (!record->write(screen))
        console(QStringLiteral("Cannot record the desktop picture in %1").arg(RootRecord::path(screen)));
    return record;
}

} // namespace velora::desktop
