#pragma once

class QWidget;

namespace velora::kit {

// Asks the X11 window manager to show a top-level window on every workspace (sticky, on desktop
// 0xFFFFFFFF). Does nothing on other platforms or before the window has a native handle.
void showOnAllWorkspaces(QWidget& window);

// Whether translucent windows blend with what lies below: on X11 only while a compositing
// manager owns the screen's _NET_WM_CM selection; elsewhere always.
bool hasCompositingManager();

} // namespace velora::kit
