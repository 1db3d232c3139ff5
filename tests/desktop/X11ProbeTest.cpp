#include "support/X11Probe.h"
#include "support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace velora;

// Test programs share one display: a probe that changed its monitors, as plugging and unplugging
// screens does, or the workspace, leaves them as it found them, what another probe made included.
TEST(X11Probe, LeavesTheMonitorsAndTheWorkspaceAsItFoundThem)
{
    const test::XvfbDisplay display({QStringLiteral("1280x800x24")});
    if (display.name().isEmpty())
        GTEST_SKIP() << "no Xvfb could start";
    const test::X11Probe reader(display.name().toLatin1());
    ASSERT_TRUE(reader.isOpen());
    const auto monitors = [&] {
        return (reader.monitors().join(QStringLiteral("; ")) +
                QStringLiteral(", workspace %1").arg(reader.property("_NET_CURRENT_DESKTOP")))
            .toStdString();
    };
    const std::string found = monitors();
    ASSERT_EQ(reader.monitors().size(), 1) << "the server makes one monitor for its output";

    std::optional<test::X11Probe> outer(std::in_place, display.name().toLatin1());
    // The server's own monitor replaced by two.
    outer->atOnce([&] {
        outer->setMonitor(QStringLiteral("left"), {0, 0, 640, 800}, true);
        outer->setMonitor(QStringLiteral("right"), {640, 0, 640, 800}, false);
    });
    outer->setProperty32("_NET_CURRENT_DESKTOP", 1, true);
    const std::string split = monitors();
    ASSERT_EQ(reader.monitors().size(), 2);
    {
        // Another probe moves one, removes the other and adds one of its own.
        test::X11Probe inner(display.name().toLatin1());
        inner.setMonitor(QStringLiteral("left"), {0, 0, 1280, 400}, true);
        inner.deleteMonitor(QStringLiteral("right"));
        inner.setMonitor(QStringLiteral("below"), {0, 400, 1280, 400}, false);
        inner.setProperty32("_NET_CURRENT_DESKTOP", 2, true);
        ASSERT_NE(monitors(), split);
    }
    EXPECT_EQ(monitors(), split) << "as the second probe left them";
    outer.reset();
    EXPECT_EQ(monitors(), found) << "as the first probe left them";
}
