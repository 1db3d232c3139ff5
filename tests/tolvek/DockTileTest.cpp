/*
 * Checks a badge counter that rises by one per update, drops to zero on clearing and reports each
 * change to a callback, first with a recording callback and then through the shared application
 * tile with no session bus.
 */
#include "Tolvek/DockTile.h"

#include <gtest/gtest.h>
#include <vector>

using namespace velora;

namespace {
struct Shown {
    int count;
    bool visible;
    bool operator==(const Shown&) const = default;
};
} // namespace

TEST(DockTile, CountsShowsAndClearsTheBadge)
{
    std::vector<Shown> shown;
    DockTile tile([&](int count, bool visible) { shown.push_back({count, visible}); });
    EXPECT_EQ(tile.unreadNotificationsCount(), 0);
    EXPECT_EQ(tile.badgeLabel(), "");

    tile.updateLabel();
    tile.updateLabel();
    EXPECT_EQ(tile.badgeLabel(), "2");

    tile.clearLabel();
    EXPECT_EQ(tile.unreadNotificationsCount(), 0);
    EXPECT_EQ(tile.badgeLabel(), "");

    tile.updateLabel();
    EXPECT_EQ(tile.badgeLabel(), "1");
    EXPECT_EQ(shown, (std::vector<Shown>{{1, true}, {2, true}, {0, false}, {1, true}}));
}

TEST(DockTile, ApplicationTileWorksWithoutASessionBus)
{
    // The bus address belongs to the whole process, so a non-empty one is put back for the tests
    // that run later.
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    auto& tile = DockTile::application();
    tile.updateLabel();
    EXPECT_EQ(tile.badgeLabel(), "1");
    tile.clearLabel();
    EXPECT_EQ(tile.badgeLabel(), "");
    if (!saved.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
}
