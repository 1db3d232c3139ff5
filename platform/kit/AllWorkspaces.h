#pragma once

#include <QMargins>

class QWidget;

namespace velora::kit {

// Asks the X11 window manager to show a top-level window on every workspace (sticky, on desktop
// 0xFFFFFFFF). Does nothing on other platforms or before the window has a native handle.
void showOnAllWorkspaces(QWidget& window);

// Whether translucent windows blend with what lies below: on X11 only while a compositing
// manager owns the screen's _NET_WM_CM selection; elsewhere always.
bool hasCompositingManager();

// The frame the X11 window manager will put around a top-level window not yet shown: asked of
// it ahead of the map (_NET_REQUEST_FRAME_EXTENTS), awaited briefly. Null without an X11 window
// manager that answers, and on other platforms.
QMargins frameExtentsBeforeMapping(QWidget& window);

} // namespace velora::kit
