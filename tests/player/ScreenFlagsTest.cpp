#include "desktop/Screen.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

using namespace velora::desktop;

// Under Xvfb the one screen is a virtual output: connected, driven, not a laptop panel. Offscreen
// there is no RandR: a listed screen counts as active.
TEST(ScreenFlags, TheDisplayReportsActiveAndBuiltIn)
{
    const auto screens = Screen::screens();
    ASSERT_FALSE(screens.isEmpty());
    EXPECT_TRUE(screens.front().isActive()) << QGuiApplication::platformName().toStdString();
    EXPECT_FALSE(screens.front().isBuiltIn()) << screens.front().name().toStdString();
}
