#pragma once

#include <QString>
#include <memory>

namespace velora::desktop {

class DesktopBackend;

enum class BackendKind { X11Root, Gnome, Kde, Xfce };

// `setting` is "desktopBackend" ("auto", "x11", "gnome", "kde" or "xfce"); on "auto" or anything
// unknown the desktop named in `currentDesktop` (XDG_CURRENT_DESKTOP, a colon-separated list)
// decides, and a desktop we have no backend for gets the X11 root.
BackendKind chooseBackend(const QString& currentDesktop, const QString& setting);

// Whether overlay windows may carry a fade: only in an X11 session. Under Wayland the program
// still runs on X11 (XWayland), where an overlay could cover the user's windows. `sessionType` is
// XDG_SESSION_TYPE, `waylandDisplay` WAYLAND_DISPLAY and `platform` Qt's platform name.
bool overlaysAllowed(const QString& sessionType, const QString& waylandDisplay, const QString& platform);
bool overlaysAllowed();

// The backend for this session. The setting is read with its default here and not registered,
// so no settings file from elsewhere can choose it.
std::unique_ptr<DesktopBackend> makeDesktopBackend();

} // namespace velora::desktop
