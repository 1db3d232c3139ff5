/*
 * Checks the ids and geometry of the desktop's screens: the hash and its decimal form, the
 * agreement of the main screen with Qt's primary screen, and the rule that screens are read on the
 * main thread.
 */
#include "desktop/Screen.h"
#include "desktop/ScreenId.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

using namespace velora::desktop;

TEST(ScreenId, Fnv1aMatchesTheReferenceValues)
{
    // Empty input runs no round of the hash, so this checks the starting value alone.
    EXPECT_EQ(fnv1a32(""), 0x811c9dc5u);
    EXPECT_EQ(fnv1a32("a"), 0xe40c292cu);
    EXPECT_EQ(fnv1a32("foobar"), 0xbf9cf968u);
}

TEST(ScreenId, IsWrittenAsPlainDecimalDigits)
{
    EXPECT_EQ(displayNumber(0), "0");
    EXPECT_EQ(displayNumber(69733378u), "69733378");
    // The largest 32-bit value; printed as a signed number it would come out as -1.
    EXPECT_EQ(displayNumber(4294967295u), "4294967295");
}

TEST(Screens, MainScreenFirstWithItsGeometry)
{
    const auto screens = Screen::screens();
    ASSERT_FALSE(screens.isEmpty());
    const Screen& first = screens.front();
    EXPECT_TRUE(first.isMain());
    EXPECT_EQ(first.qscreen(), QGuiApplication::primaryScreen());
    EXPECT_EQ(first.frame(), QGuiApplication::primaryScreen()->geometry());
    EXPECT_EQ(first.visibleFrame(), QGuiApplication::primaryScreen()->availableGeometry());
    EXPECT_GE(first.backingScaleFactor(), 1.0);
    EXPECT_EQ(first.displayNumber(), QString::number(first.id()));
    ASSERT_TRUE(Screen::main().has_value());
    EXPECT_EQ(*Screen::main(), first);
}

TEST(Screens, WithoutRandRTheIdIsTheHashOfTheName)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        GTEST_SKIP() << "the X11 run checks the RandR id";
    const Screen main = *Screen::main();
    EXPECT_EQ(main.id(), fnv1a32(main.name().toUtf8()));
    EXPECT_EQ(screenId(*main.qscreen()), main.id()) << "stable between reads";
}

TEST(ScreensDeathTest, AreReadOnTheMainThreadOnly)
{
    // The statement runs in a child process, so its abort does not end the test run; the text is
    // matched against what the child writes to stderr.
    EXPECT_DEATH(
        {
            std::thread reader([] { Screen::screens(); });
            reader.join();
        },
        "Screens are read on the main thread");
}
