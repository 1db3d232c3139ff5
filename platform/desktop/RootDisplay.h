#pragma once

#include <QSize>
#include <QString>
#include <atomic>
#include <memory>

struct _XDisplay;

namespace velora::desktop {

struct RootDisplayCloser {
    void operator()(_XDisplay* display) const;
};
// An Xlib connection to $DISPLAY of the root backend's own, closed as it goes.
using RootDisplay = std::unique_ptr<_XDisplay, RootDisplayCloser>;

// An Xlib connection to $DISPLAY of the desktop's own; null without one. Xlib would end the whole
// process, from whichever thread met it, when the server goes; on this connection every request
// then fails instead, `lost` (when given) is set, and the program ends, or goes on, as it chooses.
_XDisplay* openDisplay(std::atomic<bool>* lost = nullptr);
// Closes a connection openDisplay() made.
void closeDisplay(_XDisplay* display);
// A connection on which `xScreen`'s root can take a picture; none, with a console line, where it
// cannot (no display, no such screen, a colour depth the pictures are not made for).
RootDisplay openRootDisplay(int xScreen, const QString& monitorName);
// The pixmap the root of `xScreen` names in `property` (_XROOTPMAP_ID, ESETROOT_PMAP_ID); 0 for none.
unsigned long rootPixmap(_XDisplay* display, int xScreen, const char* property);
// Whether `pixmap` still exists with that size and depth.
bool hasGeometry(_XDisplay* display, unsigned long pixmap, QSize size, int depth);

} // namespace velora::desktop
