/*
 * Picks the desktop backend for the session and tells whether overlay windows may be used. The
 * choices themselves depend only on the strings passed in; overlaysAllowed() and
 * makeDesktopBackend() gather those from the environment, Qt and the settings store. An explicit
 * setting goes before the desktop's own name, and the X11 root is the fallback.
 */
#include "desktop/DesktopBackendChoice.h"

#include "desktop/GnomeBackend.h"
#include "desktop/KdeBackend.h"
#include "desktop/X11RootBackend.h"
#include "desktop/XfceBackend.h"
#include "foundation/DefaultsStore.h"

#include <QGuiApplication>

namespace velora::desktop {

bool overlaysAllowed(const QString& sessionType, const QString& waylandDisplay, const QString& platform)
{
    // The platform name alone does not settle it, since a program under XWayland also runs on xcb.
    // An unset XDG_SESSION_TYPE does not forbid overlays.
    return platform == QLatin1String("xcb") && sessionType.compare(QLatin1String("wayland"), Qt::CaseInsensitive) != 0 &&
           waylandDisplay.isEmpty();
}

bool overlaysAllowed()
{
    return overlaysAllowed(qEnvironmentVariable("XDG_SESSION_TYPE"), qEnvironmentVariable("WAYLAND_DISPLAY"),
                           QGuiApplication::platformName());
}

BackendKind chooseBackend(const QString& currentDesktop, const QString& setting)
{
    const QString chosen = setting.toLower();
    if (chosen == QLatin1String("x11"))
        return BackendKind::X11Root;
    if (chosen == QLatin1String("gnome"))
        return BackendKind::Gnome;
    if (chosen == QLatin1String("kde"))
        return BackendKind::Kde;
    if (chosen == QLatin1String("xfce"))
        return BackendKind::Xfce;
    // The first known name wins: "ubuntu:GNOME" passes over the first entry and gives Gnome.
    for (const QString& name : currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString desktop = name.trimmed().toUpper();
        if (desktop == QLatin1String("GNOME"))
            return BackendKind::Gnome;
        if (desktop == QLatin1String("KDE"))
            return BackendKind::Kde;
        if (desktop == QLatin1String("XFCE"))
            return BackendKind::Xfce;
    }
    return BackendKind::X11Root;
}

std::unique_ptr<DesktopBackend> makeDesktopBackend()
{
    const QString setting =
        DefaultsStore::standard()->value<QString>(QStringLiteral("desktopBackend")).value_or(QStringLiteral("auto"));
    switch (chooseBackend(qEnvironmentVariable("XDG_CURRENT_DESKTOP"), setting)) {
    case BackendKind::Gnome:
        // Gets the function rather than a list, so that each set sees the monitors attached at
        // that time.
        return std::make_unique<GnomeBackend>(&monitors);
    case BackendKind::Kde:
        return std::make_unique<KdeBackend>();
    case BackendKind::Xfce:
        return std::make_unique<XfceBackend>();
    case BackendKind::X11Root:
        break;
    }
    return std::make_unique<X11RootBackend>();
}

} // namespace velora::desktop
