#include "desktop/Screen.h"
#include "player/DesktopImageWindow.h"

#include <gtest/gtest.h>

using namespace velora;

// Two screens side by side (offscreen platform, TwoScreens.json): the second one does not start
// at the origin.
TEST(DesktopImageWindow, CoversExactlyItsOwnScreen)
{
    const QList<desktop::Screen> screens = desktop::Screen::screens();
    ASSERT_EQ(screens.size(), 2);
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    for (const desktop::Screen& screen : screens) {
        DesktopImageWindow window(picture, screen);
        EXPECT_EQ(window.frame(), screen.frame()) << screen.name().toStdString();
    }
    EXPECT_EQ(screens[1].frame(), QRect(800, 100, 1024, 768));
}
