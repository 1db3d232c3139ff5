#include "support/ChildProcess.h"
#include "support/TestSupport.h"
#include "support/X11Probe.h"
#include "support/XvfbDisplay.h"

#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <latch>
#include <memory>
#include <vector>

using namespace velora;

TEST(ScreensOfTwoXScreens, EachMonitorHasItsOwnKeyAndItsOwnRootIsPainted)
{
    const test::XvfbDisplay display({QStringLiteral("640x480x24"), QStringLiteral("800x600x24")});
    if (display.name().isEmpty())
        GTEST_SKIP() << "no Xvfb of two screens could start";
    QTemporaryDir dir;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display.name());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    test::ChildProcess probe;
    probe.setProcessEnvironment(environment);
    probe.setStandardErrorFile(QProcess::nullDevice());
    probe.start(QStringLiteral(SCREENS_PROBE), {dir.path(), QStringLiteral("#ff0000"), QStringLiteral("#0000ff")});
    ASSERT_TRUE(test::waitUntil([&] { return probe.state() == QProcess::NotRunning; }, std::chrono::seconds(30)));
    ASSERT_EQ(probe.exitCode(), 0);
    const QStringList lines = QString::fromLocal8Bit(probe.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);

    // The root of each X screen, read independently of the code under test.
    const test::X11Probe first((display.name() + QStringLiteral(".0")).toLatin1());
    const test::X11Probe second((display.name() + QStringLiteral(".1")).toLatin1());
    ASSERT_TRUE(first.isOpen() && second.isOpen());
    ASSERT_EQ(first.outputs().size(), 1);
    ASSERT_EQ(second.outputs().size(), 1);
    const QString firstKey = QString::number(first.outputs().front());
    const QString secondKey = QString::number(second.outputs().front());
    const QString firstPicture = dir.filePath(QStringLiteral("picture-0.png"));
    const QString secondPicture = dir.filePath(QStringLiteral("picture-1.png"));
    // The first X screen's key is its output id, as on a display of one screen.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("monitor %1 0").arg(firstKey), QStringLiteral("monitor %1 1").arg(secondKey),
                                  QStringLiteral("set %1 true %2").arg(firstKey, firstPicture),
                                  QStringLiteral("set %1 true %2").arg(secondKey, secondPicture)}));
    EXPECT_EQ(first.rootColour({320, 240}), QColor(255, 0, 0));
    EXPECT_EQ(second.rootColour({400, 300}), QColor(0, 0, 255));
    EXPECT_NE(first.property("_XROOTPMAP_ID"), 0u);
    EXPECT_NE(second.property("_XROOTPMAP_ID"), 0u);
}

// Test programs run side by side each start servers of their own: two started at the same moment
// must not both take the display one of them got, or one program's windows land on the other's.
TEST(ScreensOfTwoXScreens, ServersStartedAtTheSameMomentEachGetADisplayOfTheirOwn)
{
    constexpr int servers = 4;
    std::latch start(servers);
    std::latch checked(servers);
    std::array<QString, servers> names;
    std::array<int, servers> widths{};
    // Threads of Qt's own: a server's QProcess needs its thread's event loop.
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < servers; ++i)
        threads.emplace_back(QThread::create([&, i] {
            start.arrive_and_wait();
            const test::XvfbDisplay display({QStringLiteral("%1x480x24").arg(640 + 16 * i)});
            names[i] = display.name();
            const test::X11Probe probe(display.name().toLatin1());
            if (probe.isOpen())
                widths[i] = probe.root().width();
            // Every server lives until each has been asked which it is.
            checked.arrive_and_wait();
        }));
    for (const auto& thread : threads)
        thread->start();
    for (const auto& thread : threads)
        thread->wait();
    if (std::any_of(names.begin(), names.end(), [](const QString& name) { return name.isEmpty(); }))
        GTEST_SKIP() << "Xvfb could not start";
    for (int i = 0; i < servers; ++i)
        EXPECT_EQ(widths[i], 640 + 16 * i) << names[i].toStdString() << " is another test's server";
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), servers);
}
