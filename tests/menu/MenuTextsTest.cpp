#include "Menu/MenuIcon.h"
#include "Menu/PanelPlacement.h"
#include "Menu/RemainingTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velora {

TEST(RemainingTime, ShowsTheLargestUnitOfTheWholeSecondsRoundedUp)
{
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {5400, "1h Remaining"}, {3599.2, "1h Remaining"}, {3540, "59m Remaining"}, {60, "1m Remaining"},
        {59, "59s Remaining"},  {58.7, "59s Remaining"},  {45, "45s Remaining"},   {0.4, "1s Remaining"},
        {0, "0s Remaining"},    {-5.5, "0s Remaining"},   {604800, "7d Remaining"}, {90, "1m Remaining"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(remainingTimeText(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

TEST(RemainingTime, NonFiniteOrHugeSecondsGiveNoText)
{
    for (double seconds : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                           std::nan(""), 1e300, 9.3e18})
        EXPECT_TRUE(remainingTimeText(seconds).isEmpty()) << seconds;
}

TEST(PanelPlacement, HangsUnderOrAboveTheAnchorInsideItsScreen)
{
    const std::vector<PlacementScreen> screens = {
        {QRect(0, 0, 1280, 800), QRect(0, 24, 1280, 776)},
        {QRect(1280, 0, 1024, 768), QRect(1280, 0, 1024, 740)},
    };
    const QSize size(260, 400);
    const struct {
        std::optional<QRect> anchor;
        QRect frame;
    } cases[] = {
        // A top tray: the top-left at the icon's bottom-left.
        {QRect(600, 0, 24, 24), QRect(600, 24, 260, 400)},
        // Near the right edge: pushed back inside.
        {QRect(1260, 0, 20, 24), QRect(1020, 24, 260, 400)},
        // A bottom tray on the second screen: above the icon.
        {QRect(1500, 740, 24, 28), QRect(1500, 340, 260, 400)},
        // An activation point.
        {QRect(100, 5, 1, 1), QRect(100, 24, 260, 400)},
        // No anchor: the primary screen's top-right.
        {std::nullopt, QRect(1020, 24, 260, 400)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(panelFrame(c.anchor, size, screens), c.frame) << (c.anchor ? c.anchor->x() : -1);
}

// A panel taller than the room beside its icon is cut to that room rather than pushed over the
// icon or past the screen's edge.
TEST(PanelPlacement, ATallPanelIsCutToTheRoomBesideItsIcon)
{
    const std::vector<PlacementScreen> small = {{QRect(0, 0, 640, 480), QRect(0, 24, 640, 456)}};
    const QSize tall(260, 484);
    const struct {
        QRect anchor;
        QRect frame;
    } cases[] = {
        // A top tray: from the icon's foot to the screen's.
        {QRect(337, 1, 22, 22), QRect(337, 24, 260, 456)},
        // Near the right edge: pushed back inside, cut the same.
        {QRect(600, 1, 22, 22), QRect(380, 24, 260, 456)},
        // A bottom tray: from the top of the free area to the icon's top.
        {QRect(337, 450, 22, 22), QRect(337, 24, 260, 426)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(panelFrame(c.anchor, tall, small), c.frame) << c.anchor.y();
        EXPECT_EQ(panelFrameInside(c.anchor, tall, small), c.frame) << c.anchor.y();
    }
    EXPECT_EQ(panelFrameInside(QRect(337, 1, 22, 22), QSize(700, 300), small), std::nullopt) << "wider than the screen";
}

TEST(MenuIcon, NamesFramesModuloTheCountWithTwoDigits)
{
    const MenuIcon icon(QStringLiteral(":/images"), 2, QStringLiteral("Notification"), 32);
    const struct {
        int index;
        const char* name;
    } cases[] = {{0, "Notification_00"}, {7, "Notification_07"}, {31, "Notification_31"},
                 {32, "Notification_00"}, {33, "Notification_01"}, {-1, "Notification_31"}};
    for (const auto& c : cases)
        EXPECT_EQ(icon.frameName(c.index), QString::fromLatin1(c.name)) << c.index;
    EXPECT_TRUE(MenuIcon(QStringLiteral("/nowhere"), 2, QStringLiteral("Notification"), 32)[0].isNull());
}

} // namespace velora
