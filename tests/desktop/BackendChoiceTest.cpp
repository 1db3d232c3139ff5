/*
 * Checks with two tables which backend follows from the desktop name and the setting, and which
 * mix of session type, Wayland display and platform name allows overlays; a failing row prints its
 * inputs.
 */
#include "desktop/DesktopBackendChoice.h"

#include <gtest/gtest.h>

using velora::desktop::BackendKind;
using velora::desktop::chooseBackend;
using velora::desktop::overlaysAllowed;

TEST(DesktopBackendChoice, TheSettingWinsOverTheSessionUnlessAutomatic)
{
    // The desktop may be a colon-separated list, as in "ubuntu:GNOME". Unknown and empty names
    // fall back to X11Root. A setting that names no backend, such as "wayland", acts like "auto",
    // so KDE still gives Kde.
    const struct {
        const char* desktop;
        const char* setting;
        BackendKind expected;
    } cases[] = {
        {"GNOME", "auto", BackendKind::Gnome},
        {"ubuntu:GNOME", "auto", BackendKind::Gnome},
        {"KDE", "auto", BackendKind::Kde},
        {"XFCE", "auto", BackendKind::Xfce},
        {"LXQt", "auto", BackendKind::X11Root},
        {"", "auto", BackendKind::X11Root},
        {"GNOME", "x11", BackendKind::X11Root},
        {"", "kde", BackendKind::Kde},
        {"KDE", "xfce", BackendKind::Xfce},
        {"KDE", "wayland", BackendKind::Kde},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooseBackend(c.desktop, c.setting), c.expected) << c.desktop << " / " << c.setting;
}

TEST(DesktopBackendChoice, FadesRunOnlyInAnX11Session)
{
    // One sign of Wayland is enough to refuse, since an xcb program can also run inside a Wayland
    // session through Xwayland. An empty session type passes if the other two values fit.
    const struct {
        const char* sessionType;
        const char* waylandDisplay;
        const char* platform;
        bool allowed;
    } cases[] = {
        {"x11", "", "xcb", true},
        {"", "", "xcb", true},
        {"wayland", "", "xcb", false},
        {"Wayland", "", "xcb", false},
        {"", "wayland-0", "xcb", false},
        {"x11", "", "wayland", false},
        {"x11", "", "offscreen", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(overlaysAllowed(c.sessionType, c.waylandDisplay, c.platform), c.allowed)
            << c.sessionType << " / " << c.waylandDisplay << " / " << c.platform;
}
