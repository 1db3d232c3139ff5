#pragma once

#include <QMargins>

#include <cstdint>
#include <optional>

class QWidget;

namespace velora::kit {

// Asks the X11 window manager to show a top-level window on every workspace (sticky, on desktop
// 0xFFFFFFFF). Does nothing on other platforms or before the window has a native handle.
void showOnAllWorkspaces(QWidget& window);

// Asks the X11 window manager to leave a top-level window out of task lists and pagers
// (skip-taskbar and skip-pager): for windows that are no task of their own. A manager drops the
// states when the window is withdrawn, so this is asked at each show, before the map. Does
// nothing on other platforms or before the window has a native handle.
void keepOutOfTaskLists(QWidget& window);

// Whether translucent windows blend with what lies below: on X11 only while a compositing
// manager owns the screen's _NET_WM_CM selection; elsewhere always.
bool hasCompositingManager();

// The frame the X11 window manager will put around a top-level window not yet shown: asked of
// it ahead of the map (_NET_REQUEST_FRAME_EXTENTS), awaited briefly. Null without an X11 window
// manager that answers, and on other platforms.
QMargins frameExtentsBeforeMapping(QWidget& window);

// Asks the X11 window manager to make a top-level window the active one, minimised or not
// (_NET_ACTIVE_WINDOW), for a user's action at `userTime` (X server time): a manager that keeps
// windows from stealing the focus compares that with the user's last action elsewhere. False off
// X11 or where the manager does not offer it.
bool requestActivation(QWidget& window, std::uint32_t userTime);

// The X server's time now, for a process that has no event of the user's to time its request
// by; none off X11.
std::optional<std::uint32_t> serverTime();

} // namespace velora::kit
