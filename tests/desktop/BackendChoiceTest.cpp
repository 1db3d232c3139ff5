#include "desktop/DesktopBackendChoice.h"

#include <gtest/gtest.h>

using velora::desktop::BackendKind;
using velora::desktop::chooseBackend;

TEST(DesktopBackendChoice, TheSettingWinsOverTheSessionUnlessAutomatic)
{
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
